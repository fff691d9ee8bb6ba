#pragma once

#include <sys/types.h>

#include <cstddef>
#include <unordered_map>

namespace sorv::bench {

// The least any sampler of the process table must do: list /proc and read each process's stat (and,
// with `statm`, its statm), parsing nothing. Answers how many processes it read.
std::size_t readProcFloor(bool statm);

// The least a sampler that keeps its files open must do: list /proc, and read each listed process's stat
// and statm with one pread each, on descriptors opened before. Processes started since are skipped.
class KeptProcFloor {
public:
    // Opens stat and statm of every process in /proc.
    KeptProcFloor();
    ~KeptProcFloor();
    KeptProcFloor(const KeptProcFloor&) = delete;
    KeptProcFloor& operator=(const KeptProcFloor&) = delete;

    // Answers how many processes it read.
    std::size_t read() const;

private:
    struct Files {
        int stat = -1;
        int statm = -1;
    };
    std::unordered_map<pid_t, Files> files_;
};

} // namespace sorv::bench
