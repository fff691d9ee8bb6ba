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
    // The totals line comes first; the per-CPU and interrupt lines after it are not needed.
    char buffer[1024];
    const auto text = procfiles::readOnce(statPath_.c_str(), buffer, sizeof buffer);
    if (!text || !text->starts_with("cpu ")) {
        return std::nullopt;
    }
    std::string_view line = text->substr(3, text->find('\n') - 3);
    // user nice system idle iowait irq softirq steal; kernels before 2.6.11 stop early.
    std::array<std::uint64_t, 8> values{};
    std::size_t count = 0;
    while (count < values.size()) {
        const auto value = procfiles::takeNumber(line);
        if (!value) {
            break;
        }
        values[count++] = *value;
    }
    if (count < 4) {
        return std::nullopt;
    }
    CpuTicks ticks;
    ticks.user = values[0];
    ticks.nice = values[1];
    ticks.system = values[2] + values[5] + values[6] + values[7];
    ticks.idle = values[3] + values[4];
    return ticks;
}

std::optional<int> ProcHostStatistics::memoryStatusLevel() const {
    char buffer[8192];
    const auto text = procfiles::readAll(meminfoPath_.c_str(), buffer, sizeof buffer);
    if (!text) {
        return std::nullopt;
    }
    const auto total = procfiles::keyedValue(*text, "MemTotal");
    const auto available = procfiles::keyedValue(*text, "MemAvailable");
    if (!total || !available || *total == 0) {
        return std::nullopt;
    }
    // Odd values must not wrap: a hundred times the available amount can exceed 64 bits, and a kernel
    // may report more available than total.
    const unsigned __int128 percent = static_cast<unsigned __int128>(*available) * 100 / *total;
    return static_cast<int>(std::min<unsigned __int128>(percent, 100));
}

int ProcHostStatistics::activeCoreCount() const {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count >= 1 ? static_cast<int>(count) : 1;
}

std::uint64_t ProcHostStatistics::physicalMemory() const {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGESIZE);
    if (pages <= 0 || pageSize <= 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

} // namespace sorv::platform
