#pragma once

#include "common/ChildProcesses.h"
#include "platform/ProcessTable.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace sorv::test {

// The machine's real process table, narrowed to the pids a test lists, so that a sweep never
// reaches another process. A test may shift a pid's start time to make it look like a new process.
class ChildProcessTable final : public platform::ProcessTable {
public:
    std::set<pid_t> listed;
    std::map<pid_t, std::int64_t> startTimeShift;

    std::vector<pid_t> runningPIDs() const override {
        std::vector<pid_t> out;
        for (const pid_t pid : listed) {
            if (std::filesystem::exists("/proc/" + std::to_string(pid))) {
                out.push_back(pid);
            }
        }
        return out;
    }

    std::optional<platform::ProcessUsage> usage(pid_t pid) const override {
        const auto fields = ChildProcesses::statFields(pid);
        // Field N of stat is fields[N - 3]: 14 utime, 15 stime, 22 starttime.
        if (fields.size() < 20 || fields[0] == "Z" || fields[0] == "X") {
            return std::nullopt;
        }
        const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
        platform::ProcessUsage usage;
        usage.cpuTime = (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
        usage.startTime = std::stoull(fields[19]);
        if (const auto shift = startTimeShift.find(pid); shift != startTimeShift.end()) {
            usage.startTime += shift->second;
        }
        std::ifstream statm("/proc/" + std::to_string(pid) + "/statm");
        std::uint64_t size = 0, resident = 0, shared = 0;
        if (statm >> size >> resident >> shared) {
            usage.footprint = (resident - shared) * static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
        }
        return usage;
    }

    std::optional<std::string> executablePath(pid_t pid) const override {
        std::error_code error;
        const auto target = std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        return error ? std::nullopt : std::optional(target.string());
    }

    std::optional<std::string> name(pid_t pid) const override {
        std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
        std::string comm;
        return std::getline(in, comm) ? std::optional(comm) : std::nullopt;
    }

    std::optional<pid_t> parentPID(pid_t pid) const override {
        const auto fields = ChildProcesses::statFields(pid);
        return fields.size() < 2 ? std::nullopt : std::optional<pid_t>(std::stoi(fields[1]));
    }

    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        const auto reading = usage(pid);
        return reading ? std::optional(reading->startTime) : std::nullopt;
    }
};

} // namespace sorv::test
