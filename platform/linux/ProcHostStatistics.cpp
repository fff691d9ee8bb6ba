/*
 * Answers figures about the whole host, reading stat and meminfo afresh at each call and asking
 * sysconf for the rest. File text goes into a stack buffer and is parsed before the method
 * returns. The procfs root steers the two files alone: core count and memory size come from the
 * running system.
 */
#include "platform/linux/ProcHostStatistics.h"

#include "platform/linux/ProcFiles.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <string_view>

namespace sorv::platform {

ProcHostStatistics::ProcHostStatistics(std::string procRoot)
    : statPath_(procRoot + "/stat"), meminfoPath_(procRoot + "/meminfo") {}

std::optional<CpuTicks> ProcHostStatistics::cpuTicks() const {
    // The totals come first, so cutting off the lines behind them loses nothing.
    char buffer[1024];
    const auto text = procfiles::readOnce(statPath_.c_str(), buffer, sizeof buffer);
    return text ? procfiles::parseCpuTicks(*text) : std::nullopt;
}

std::optional<int> ProcHostStatistics::memoryStatusLevel() const {
    char buffer[8192];
    const auto text = procfiles::readAll(meminfoPath_.c_str(), buffer, sizeof buffer);
    return text ? procfiles::memoryStatusLevel(*text) : std::nullopt;
}

int ProcHostStatistics::activeCoreCount() const {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int>(count) : 1;
}

std::uint64_t ProcHostStatistics::physicalMemory() const {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    // A failed sysconf gives -1, which the casts below would turn into a huge size.
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace sorv::platform
