/*
 * Owns one descriptor and reads its file again from the start on request. The reads name their
 * offset to pread, so no file position carries over from one to the next and they can be const.
 * The returned views point into the caller's buffer and hold until it is overwritten or gone.
 */
#include "platform/linux/KeptProcFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace sorv::platform {

namespace {

ssize_t readAt(int fd, char* buffer, std::size_t size, off_t offset) {
    for (;;) {
        const ssize_t n = ::pread(fd, buffer, size, offset);
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

} // namespace

KeptProcFile::KeptProcFile(const char* path) : fd_(::open(path, O_RDONLY | O_CLOEXEC)) {}

// Leaves -1 in the source, so that its destructor does not close the descriptor that has moved
// here.
KeptProcFile::KeptProcFile(KeptProcFile&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

KeptProcFile& KeptProcFile::operator=(KeptProcFile&& other) noexcept {
    if (this != &other) {
        close();
        fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
}

KeptProcFile::~KeptProcFile() {
    close();
}

void KeptProcFile::close() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

std::optional<uid_t> KeptProcFile::owner() const {
    struct stat file {};
    if (fd_ < 0 || ::fstat(fd_, &file) != 0) {
        return std::nullopt;
    }
    return file.st_uid;
}

std::optional<std::string_view> KeptProcFile::readOnce(char* buffer, std::size_t capacity) const {
    const ssize_t n = readAt(fd_, buffer, capacity, 0);
    // An empty file, or a capacity of 0, answers nothing too, so a returned view holds at least
    // one byte.
    if (n <= 0) {
        return std::nullopt;
    }
    return std::string_view(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string_view> KeptProcFile::readAll(char* buffer, std::size_t capacity) const {
    std::size_t used = 0;
    while (used < capacity) {
        // After a short read of 100 bytes the next one starts at offset 100, behind the bytes
        // already in the buffer.
        const ssize_t n = readAt(fd_, buffer + used, capacity - used, static_cast<off_t>(used));
        if (n < 0) {
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    if (used == 0) {
        return std::nullopt;
    }
    return std::string_view(buffer, used);
}

} // namespace sorv::platform
