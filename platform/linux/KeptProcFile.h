#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace sorv::platform {

// A file of one process's procfs folder, kept open for the life of that process. Reading it again
// costs neither a path walk nor an open; the descriptor stays bound to the process it was opened for,
// so once that process is gone it reads nothing, even when its pid names a new process.
class KeptProcFile {
public:
    KeptProcFile() = default;
    // Opens `path`; check isOpen().
    explicit KeptProcFile(const char* path);
    KeptProcFile(KeptProcFile&& other) noexcept;
    KeptProcFile& operator=(KeptProcFile&& other) noexcept;
    KeptProcFile(const KeptProcFile&) = delete;
    KeptProcFile& operator=(const KeptProcFile&) = delete;
    ~KeptProcFile();

    bool isOpen() const { return fd_ >= 0; }
    // The file's owner: in procfs, the process's effective user while it may be traced.
    std::optional<uid_t> owner() const;
    void close();

    // The file from its start in one read, as procfs hands out small files such as stat and statm.
    std::optional<std::string_view> readOnce(char* buffer, std::size_t capacity) const;
    // The file from its start until its end or until the buffer is full.
    std::optional<std::string_view> readAll(char* buffer, std::size_t capacity) const;

private:
    int fd_ = -1;
};

} // namespace sorv::platform
