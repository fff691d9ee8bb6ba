#include "support/FileWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>
#include <set>

namespace sorv::fileWriter {

namespace {

std::string errorText(int error) {
    return std::strerror(error);
}

// A descriptor closed on every path out; close() is called at most once.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;

    int get() const { return fd_; }
    // The close's own error (NFS and some FUSE folders report a failed write only here).
    Failure close() {
        const int fd = fd_;
        fd_ = -1;
        if (::close(fd) != 0 && errno != EINTR) {
            return errorText(errno);
        }
        return std::nullopt;
    }

private:
    int fd_;
};

// The file a link at `path` names, so that replacing it keeps the link; `path` itself otherwise.
std::string followedLink(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        return path;
    }
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) == nullptr) {
        return path; // a dangling link is replaced by the file
    }
    return resolved;
}

std::string temporaryName(const std::string& target) {
    static std::atomic<unsigned> counter{0};
    thread_local std::mt19937 random{std::random_device{}()};
    return target + ".new-" + std::to_string(::getpid()) + "-" + std::to_string(counter++) + "-" +
           std::to_string(random() % 1'000'000);
}

struct Temporary {
    std::string name;
    int fd = -1;
};

// Opened with 0666, so that the umask applies as it does to any file the user's programs make.
Failure createTemporary(const std::string& target, Temporary& temporary) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary.name = temporaryName(target);
        temporary.fd = ::open(temporary.name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (temporary.fd >= 0) {
            return std::nullopt;
        }
        if (errno != EEXIST) {
            return errorText(errno);
        }
    }
    return errorText(EEXIST);
}

std::string folderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The rename is on disk only once its folder is: without this a power cut could bring back the old file.
void syncFolder(const std::string& path) {
    const int fd = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

Failure writeAll(int descriptor, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return errorText(errno);
        }
        if (written == 0) {
            return errorText(EIO);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

Failure replace(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return std::string("no file name");
    }
    const std::string target = followedLink(path);
    Temporary temporary;
    if (Failure failure = createTemporary(target, temporary)) {
        return failure;
    }
    Descriptor file(temporary.fd);
    Failure failure = writeAll(file.get(), bytes);
    struct stat existing {};
    if (!failure && ::stat(target.c_str(), &existing) == 0 &&
        ::fchmod(file.get(), existing.st_mode & 07777) != 0) {
        failure = errorText(errno);
    }
    if (!failure && ::fsync(file.get()) != 0) {
        failure = errorText(errno);
    }
    if (Failure closed = file.close(); !failure && closed) {
        failure = std::move(closed);
    }
    if (!failure && ::rename(temporary.name.c_str(), target.c_str()) != 0) {
        failure = errorText(errno);
    }
    if (failure) {
        ::unlink(temporary.name.c_str());
        return failure;
    }
    syncFolder(target);
    return std::nullopt;
}

Failure append(const std::string& path, std::string_view bytes) {
    if (path.empty()) {
        return std::string("no file name");
    }
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) {
        return errorText(errno);
    }
    Descriptor file(fd);
    struct stat before {};
    if (::fstat(file.get(), &before) != 0) {
        return errorText(errno);
    }
    Failure failure = writeAll(file.get(), bytes);
    if (failure) {
        // What did get written is cut off again; a failure here leaves no worse than the write did.
        [[maybe_unused]] const int ignored = ::ftruncate(file.get(), before.st_size);
        return failure;
    }
    if (const Failure closed = file.close()) {
        [[maybe_unused]] const int ignored = ::truncate(path.c_str(), before.st_size);
        return closed;
    }
    return std::nullopt;
}

bool reported(const std::string& path, const Failure& failure) {
    // Never destroyed: settings objects that live to the program's end save, and report, as they go.
    static auto& mutex = *new std::mutex;
    static auto& failing = *new std::set<std::string>;
    const std::lock_guard lock(mutex);
    if (!failure) {
        failing.erase(path);
        return true;
    }
    if (failing.insert(path).second) {
        // One write, so that lines of other threads do not cut into it.
        const std::string line =
            "sorv: " + path + " could not be saved (" + *failure + "); it is left as it was\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return false;
}

bool save(const std::string& path, std::string_view bytes) {
    return reported(path, replace(path, bytes));
}

bool saveAppending(const std::string& path, std::string_view bytes) {
    return reported(path, append(path, bytes));
}

} // namespace sorv::fileWriter
