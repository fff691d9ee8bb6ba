/*
 * Reads the process table and throws the bytes away, to price the system calls alone. One way
 * opens, reads and closes the files at every pass; the other opens them once and reads them again
 * through the same descriptors. A process that ends midway is expected: its failed stat read only
 * leaves it out of the count.
 */
#include "ProcFloor.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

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

template <class Visit> void forEachProcess(Visit&& visit) {
    DIR* const folder = ::opendir("/proc");
    if (folder == nullptr) {
        return;
    }
    while (const dirent* entry = ::readdir(folder)) {
        pid_t pid = 0;
        const char* end = entry->d_name + std::strlen(entry->d_name);
        // Only names that are numbers throughout are visited: from_chars must stop at the very
        // end, as in 1234, which leaves out entries such as self.
        if (entry->d_name[0] >= '1' && entry->d_name[0] <= '9' &&
            std::from_chars(entry->d_name, end, pid).ptr == end) {
            visit(pid);
        }
    }
    ::closedir(folder);
}

} // namespace

KeptProcFloor::KeptProcFloor() {
    forEachProcess([this](pid_t pid) {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
        const int stat = ::open(path, O_RDONLY | O_CLOEXEC);
        std::snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
        const int statm = ::open(path, O_RDONLY | O_CLOEXEC);
        // A pair is kept whole or not at all. The process may end between the two opens, or
        // descriptors run out, and then the one that did open is closed below.
        if (stat >= 0 && statm >= 0) {
            files_.emplace(pid, Files{stat, statm});
            return;
        }
        for (const int fd : {stat, statm}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    });
}

KeptProcFloor::~KeptProcFloor() {
    for (const auto& [pid, files] : files_) {
        ::close(files.stat);
        ::close(files.statm);
    }
}

std::size_t KeptProcFloor::read() const {
    std::size_t count = 0;
    forEachProcess([&](pid_t pid) {
        const auto kept = files_.find(pid);
        if (kept == files_.end()) {
            return;
        }
        char buffer[1024];
        // Offset 0 reads the current figures from the start without a seek. For a process that has
        // ended the read fails, even if its pid is in use again.
        if (::pread(kept->second.stat, buffer, sizeof buffer, 0) > 0) {
            ::pread(kept->second.statm, buffer, sizeof buffer, 0);
            ++count;
        }
    });
    return count;
}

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
        // A name has at most 255 characters, so with /proc/, /statm and the final zero the path
        // needs 268.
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
