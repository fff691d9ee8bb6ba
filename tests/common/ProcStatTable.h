#pragma once

#include "common/ChildProcess.h"
#include "platform/ProcessTable.h"

#include <charconv>
#include <map>

namespace sorv::testing {

// A small process table for tests of identity checks: the start time is field 22 of /proc/PID/stat.
// A start time can be overridden per pid to stand for a pid that now belongs to another process.
class ProcStatTable final : public platform::ProcessTable {
public:
    std::map<pid_t, std::uint64_t> forcedStartTimes;

    std::vector<pid_t> runningPIDs() const override { return {}; }
    std::optional<platform::ProcessUsage> usage(pid_t pid) const override {
        const auto start = startTime(pid);
        if (!start) {
            return std::nullopt;
        }
        platform::ProcessUsage usage;
        usage.startTime = *start;
        return usage;
    }
    std::optional<std::string> executablePath(pid_t) const override { return std::nullopt; }
    std::optional<std::string> name(pid_t) const override { return std::nullopt; }
    std::optional<pid_t> parentPID(pid_t) const override { return std::nullopt; }
    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        if (const auto forced = forcedStartTimes.find(pid); forced != forcedStartTimes.end()) {
            return forced->second;
        }
        const auto fields = procStatFields(pid);
        // Field 22 is the 20th after the command name; zombies answer nothing.
        if (!fields || fields->size() < 20 || (*fields)[0] == "Z" || (*fields)[0] == "X") {
            return std::nullopt;
        }
        const std::string& text = (*fields)[19];
        std::uint64_t value = 0;
        const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        if (error != std::errc() || end != text.data() + text.size()) {
            return std::nullopt;
        }
        return value;
    }
};

} // namespace sorv::testing
