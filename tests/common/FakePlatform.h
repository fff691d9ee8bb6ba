/*
 * Implements the platform interfaces over public fields that a test fills in and changes between
 * readings. Queries look at those fields directly, so a change shows in the next call. Some fakes
 * also keep what they were asked, which lets a test check the calls as well as the results. Low
 * power mode is the one state that is pushed to subscribers. Nothing here is locked, so fields
 * must not be changed while another thread reads them.
 */
#pragma once

#include "platform/Applications.h"
#include "platform/HostStatistics.h"
#include "platform/PowerState.h"
#include "platform/ProcessTable.h"
#include "platform/Responsiveness.h"
#include "platform/TemperatureSensors.h"
#include "support/Observable.h"

#include <functional>
#include <map>
#include <set>

// Stand-ins for what a test cannot make real: host counters it must step, sensors this machine lacks,
// a process table whose CPU times it sets exactly.
namespace sorv::test {

struct FakeProcess {
    platform::ProcessUsage usage;
    std::optional<std::string> path;
    std::string name;
    pid_t parent = 1;
};

class FakeProcessTable final : public platform::ProcessTable {
public:
    std::map<pid_t, FakeProcess> processes;
    std::set<pid_t> unreadable; // listed, but their usage cannot be read

    // Pids come in ascending order, the map's own. Those in `unreadable` are listed too, so a
    // caller meets processes whose usage() gives nothing.
    std::vector<pid_t> runningPIDs() const override {
        std::vector<pid_t> out;
        for (const auto& [pid, p] : processes) {
            out.push_back(pid);
        }
        return out;
    }
    std::optional<platform::ProcessUsage> usage(pid_t pid) const override {
        const auto it = processes.find(pid);
        if (it == processes.end() || unreadable.contains(pid)) {
            return std::nullopt;
        }
        return it->second.usage;
    }
    std::optional<std::string> executablePath(pid_t pid) const override {
        const auto it = processes.find(pid);
        // Nothing can mean two things here: no such process, or a process whose path was set to
        // nothing.
        return it == processes.end() ? std::nullopt : it->second.path;
    }
    std::optional<std::string> name(pid_t pid) const override {
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : std::optional(it->second.name);
    }
    std::optional<pid_t> parentPID(pid_t pid) const override {
        const auto it = processes.find(pid);
        return it == processes.end() ? std::nullopt : std::optional(it->second.parent);
    }
    std::optional<std::uint64_t> startTime(pid_t pid) const override {
        // Goes through usage(), so an unreadable process has no start time either, while its name,
        // path and parent are still answered.
        const auto u = usage(pid);
        return u ? std::optional(u->startTime) : std::nullopt;
    }

    void add(pid_t pid, const std::string& path, double cpuTime = 0, std::uint64_t footprint = 0,
             std::uint64_t startTime = 1) {
        // Replaces an entry that already has this pid; adding it again with another startTime
        // therefore plays a reused pid. The name is what follows the last slash, "/usr/bin/foo"
        // giving "foo". Without a slash, rfind() gives npos, which plus 1 wraps to 0, so the whole
        // path is the name.
        processes[pid] =
            FakeProcess{{cpuTime, footprint, startTime}, path, path.substr(path.rfind('/') + 1), 1};
    }
};

class FakeHost final : public platform::HostStatistics {
public:
    std::optional<platform::CpuTicks> ticks = platform::CpuTicks{};
    std::optional<int> level = 50;
    int cores = 8;
    std::uint64_t memory = 16ull << 30;

    std::optional<platform::CpuTicks> cpuTicks() const override { return ticks; }
    std::optional<int> memoryStatusLevel() const override { return level; }
    int activeCoreCount() const override { return cores; }
    std::uint64_t physicalMemory() const override { return memory; }

    // Moves the counters on so that the next reading shows this busy share.
    void advanceBusy(double percent, std::uint64_t total = 1000) {
        // Rounds to the nearest tick: 12.36 percent of 1000 is 123.6, plus 0.5 is 124.1, cut to
        // 124 busy and 876 idle. The percentage must lie between 0 and 100, as above that the
        // unsigned `total - busy` wraps around. `ticks` must hold a value.
        const auto busy = static_cast<std::uint64_t>(percent * static_cast<double>(total) / 100.0 + 0.5);
        ticks->user += busy;
        ticks->idle += total - busy;
    }
};

class FakeSensors final : public platform::TemperatureSensors {
public:
    std::vector<double> readings;
    std::vector<double> dieReadings() const override { return readings; }
};

class FakeResponsiveness final : public platform::Responsiveness {
public:
    std::set<pid_t> hung;
    std::vector<pid_t> owners;
    std::vector<pid_t> asked;
    std::vector<pid_t> windowOwners() const override { return owners; }
    bool isUnresponsive(pid_t pid) override {
        // Noted before the answer, repeats included, so the list shows the order and number of the
        // questions.
        asked.push_back(pid);
        return hung.contains(pid);
    }
};

class FakeApplications final : public platform::Applications {
public:
    std::vector<platform::RunningApplication> running;
    std::map<pid_t, std::string> units;
    std::map<std::string, platform::ApplicationInfo> infos;
    std::vector<std::string> opened;
    std::function<void(const std::string&)> onOpen;
    int lookups = 0;

    std::optional<std::string> applicationPathFor(pid_t pid) override {
        // Counts calls for unknown pids as well, so a test can tell a repeated lookup from a
        // remembered answer.
        ++lookups;
        const auto it = units.find(pid);
        return it == units.end() ? std::nullopt : std::optional(it->second);
    }
    std::vector<platform::RunningApplication> runningApplications() override { return running; }
    std::optional<platform::ApplicationInfo> info(const std::string& path) override {
        const auto it = infos.find(path);
        return it == infos.end() ? std::nullopt : std::optional(it->second);
    }
    bool open(const std::string& path) override {
        // Noted before onOpen runs, so the callback already finds the path in `opened`. The result
        // is true even for a path missing from `infos`.
        opened.push_back(path);
        if (onOpen) {
            onOpen(path);
        }
        return true;
    }
};

class FakePowerState final : public platform::PowerState {
public:
    bool lowPower = false;
    Signal<> changed;
    bool isLowPowerMode() const override { return lowPower; }
    Subscription onChange(std::function<void()> callback) override {
        return changed.connect([callback] { callback(); });
    }
    void set(bool on) {
        // Stored before notifying, so a subscriber that asks isLowPowerMode() gets the new value.
        // Setting the value it already has notifies too.
        lowPower = on;
        changed.notify();
    }
};

} // namespace sorv::test
