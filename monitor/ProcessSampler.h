#pragma once

#include "platform/ProcessTable.h"

#include <optional>
#include <string>
#include <vector>

namespace sorv {

// The monitor's view of the process table: the platform's readings with the monitor's fallbacks.
class ProcessSampler {
public:
    using Usage = platform::ProcessUsage;

    explicit ProcessSampler(const platform::ProcessTable& table) : table_(table) {}

    std::vector<pid_t> runningPIDs() const { return table_.runningPIDs(); }
    std::optional<Usage> usage(pid_t pid) const { return table_.usage(pid); }
    std::optional<std::string> executablePath(pid_t pid) const { return table_.executablePath(pid); }
    std::optional<pid_t> parentPID(pid_t pid) const { return table_.parentPID(pid); }
    std::optional<std::uint64_t> startTime(pid_t pid) const { return table_.startTime(pid); }
    // "pid N" when the kernel gives no name.
    std::string name(pid_t pid) const {
        auto n = table_.name(pid);
        return n && !n->empty() ? *n : "pid " + std::to_string(pid);
    }

private:
    const platform::ProcessTable& table_;
};

} // namespace sorv
