#include "ProcFloor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

namespace sorv::bench {

namespace {

bool readFile(const char* path) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    char buffer[1024];
    const bool read = ::read(fd, buffer, sizeof buffer) > 0;
    ::close(fd);
    return read;
}

} // namespace

std::size_t readProcFloor(bool statm) {
    DIR* const folder = ::opendir("/proc");
    if (folder == nullptr) {
        return 0;
    }
    std::size_t count = 0;
    while (const dirent* entry = ::readdir(folder)) {
        if (entry->d_name[0] < '1' || entry->d_name[0] > '9') {
            continue;
        }
        char path[300];
        std::snprintf(path, sizeof path, "/proc/%s/stat", entry->d_name);
        if (!readFile(path)) {
            continue;
        }
        if (statm) {
            std::snprintf(path, sizeof path, "/proc/%s/statm", entry->d_name);
            readFile(path);
        }
        ++count;
    }
    ::closedir(folder);
    return count;
}

} // namespace sorv::bench
