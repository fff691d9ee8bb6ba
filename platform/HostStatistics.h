#pragma once

#include <cstdint>
#include <optional>

namespace sorv::platform {

// The host's cumulative CPU time counters.
struct CpuTicks {
    std::uint64_t user = 0;
    std::uint64_t system = 0;
    std::uint64_t idle = 0;
    std::uint64_t nice = 0;
};

class HostStatistics {
public:
    virtual ~HostStatistics() = default;
    virtual std::optional<CpuTicks> cpuTicks() const = 0;
    // Share of memory the kernel considers available, in percent; nothing when unreadable.
    virtual std::optional<int> memoryStatusLevel() const = 0;
    virtual int activeCoreCount() const = 0;
    virtual std::uint64_t physicalMemory() const = 0;
};

} // namespace sorv::platform
