#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {

// One resource-usage reading of a process.
struct ProcessUsage {
    double cpuTime = 0;          // seconds of user plus system CPU time since the process started
    std::uint64_t footprint = 0; // bytes of anonymous resident memory plus swapped-out memory
    std::uint64_t startTime = 0; // identifies one process instance, also across reboots
};

// The process table of the machine. Every call fails quietly: an empty list or nothing.
class ProcessTable {
public:
    virtual ~ProcessTable() = default;
    // Every pid above 0, without kernel threads.
    virtual std::vector<pid_t> runningPIDs() const = 0;
    // Nothing for a process that is gone, a zombie, or (unless running as root) another user's.
    virtual std::optional<ProcessUsage> usage(pid_t pid) const = 0;
    virtual std::optional<std::string> executablePath(pid_t pid) const = 0;
    virtual std::optional<std::string> name(pid_t pid) const = 0;
    virtual std::optional<pid_t> parentPID(pid_t pid) const = 0;
    // Just the start time, for identity checks outside the sweep.
    virtual std::optional<std::uint64_t> startTime(pid_t pid) const = 0;
};

} // namespace sorv::platform
