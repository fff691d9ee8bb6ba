#pragma once

#include "platform/HostStatistics.h"

#include <string>

namespace sorv::platform {

// The host's counters read from procfs.
class ProcHostStatistics final : public HostStatistics {
public:
    explicit ProcHostStatistics(std::string procRoot = "/proc");

    // The "cpu" line of stat: interrupt and stolen time count as system time, waiting for I/O as idle.
    std::optional<CpuTicks> cpuTicks() const override;
    // 100 × MemAvailable / MemTotal of meminfo.
    std::optional<int> memoryStatusLevel() const override;
    int activeCoreCount() const override;
    std::uint64_t physicalMemory() const override;

private:
    std::string statPath_;
    std::string meminfoPath_;
};

} // namespace sorv::platform
