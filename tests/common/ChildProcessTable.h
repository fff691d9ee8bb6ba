#pragma once

#include "common/ChildProcesses.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <map>
#include <set>

namespace sorv::test {

// The machine's real process table, narrowed to the pids a test lists so that a sweep never reaches
// another process. A test may shift a pid's start time, either way, to make it read as another process
// under that pid.
class ChildProcessTable final : public platform::ProcessTable {
public:
    std::set<pid_t> listed;
    std::map<pid_t, std::int64_t> startTimeShift;

    std::vector<pid_t> runningPIDs() const override {
        std::vector<pid_t> out;
        for (const pid_t pid : real_.runningPIDs()) {
            if (listed.contains(pid)) {
                out.push_back(pid);
            }
        }
        return out;
    }
    std::optional<platform::ProcessUsage> usage(pid_t pid) const override {
        auto reading = real_.usage(pid);
        if (reading) {
            reading->startTime = shifted(pid, reading->startTime);
        }
        return reading;
    }
    std::optional<std::string> executablePath(pid_t pid) const override { return real_.executablePath(pid); }
    std::optional<std::string> name(pid_t pid) const override { return real_.name(pid); }
    std::optional<pid_t> parentPID(pid_t pid) const override { return real_.parentPID(pid); }
    // Waits until the pid has spent `seconds` more on the CPU than it had so far, so that a sweep measures
    // a share; false when it cannot be read or the wait runs out.
    bool waitForCPUTime(pid_t pid, double seconds) const {
        const auto before = usage(pid);
        return before && waitUntil([&] {
                   const auto now = usage(pid);
                   return now && now->cpuTime >= before->cpuTime + seconds;
               });
    }

    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        const auto start = real_.startTime(pid);
        return start ? std::optional(shifted(pid, *start)) : std::nullopt;
    }

private:
    std::uint64_t shifted(pid_t pid, std::uint64_t start) const {
        const auto found = startTimeShift.find(pid);
        return found == startTimeShift.end() ? start : start + static_cast<std::uint64_t>(found->second);
    }

    platform::ProcfsProcessTable real_;
};

} // namespace sorv::test
