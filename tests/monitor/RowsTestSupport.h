#pragma once

#include "common/MonitorHarness.h"

#include <algorithm>
#include <map>
#include <set>
#include <vector>

namespace sorv {

// Reaches the monitor state that other stages own (pausing, growth), so row rules can be set up
// without those stages.
struct RowsTestAccess {
    static void setPaused(ProcessMonitor& m, std::set<pid_t> leaders) { m.pausedPIDs_ = std::move(leaders); }
    static std::map<pid_t, std::vector<pid_t>>& stoppedPIDs(ProcessMonitor& m) { return m.stoppedPIDs_; }
    static std::map<pid_t, std::uint64_t>& stoppedStartTimes(ProcessMonitor& m) {
        return m.stoppedStartTimes_;
    }
    // Forgets every stopped process, which also ends the shell watchdog a test may have started.
    static void forgetStopped(ProcessMonitor& m) {
        m.stoppedPIDs_.clear();
        m.stoppedStartTimes_.clear();
        m.persistStoppedProcesses();
    }
    static std::map<pid_t, MemoryGrowthTracker::Growth>& growingMemory(ProcessMonitor& m) {
        return m.growingMemory_;
    }
    static const std::map<pid_t, MonoTime>& listedSince(const ProcessMonitor& m) { return m.listedSince_; }
    static std::vector<pid_t> selectMemoryRows(const ProcessMonitor& m) { return m.selectMemoryRows(); }
    static std::vector<pid_t> hungAppPIDs(const ProcessMonitor& m) { return m.hungAppPIDs(); }
    static std::vector<ProcessLoad> composeRows(ProcessMonitor& m, const std::vector<pid_t>& cpuRows) {
        std::vector<ProcessMonitor::Candidate> candidates;
        for (const pid_t pid : cpuRows) {
            candidates.push_back({pid, 0});
        }
        return m.composeRows(candidates);
    }
};

namespace test {

// A harness where a process's CPU share is exactly the CPU seconds it gains per tick: ticks are
// one second apart and the host has 100 cores.
struct RowsHarness : MonitorHarness {
    RowsHarness() { host->cores = 100; }

    void addProcess(pid_t pid, std::uint64_t footprint = 0, pid_t parent = 1) {
        processes->add(pid, "/usr/bin/p" + std::to_string(pid), 0, footprint);
        processes->processes[pid].parent = parent;
    }

    // Creation, the priming fire and the first sweep.
    ProcessMonitor& start(double busy) {
        make();
        tick(busy, 1);
        tick(busy, 1);
        return *monitor;
    }

    // One tick in which each listed process gains its share.
    void load(const std::map<pid_t, double>& shares, double busy) {
        for (const auto& [pid, share] : shares) {
            processes->processes[pid].usage.cpuTime += share;
        }
        tick(busy, 1);
    }
};

inline std::vector<pid_t> ids(const std::vector<ProcessLoad>& rows) {
    std::vector<pid_t> out;
    for (const auto& row : rows) {
        out.push_back(row.id);
    }
    return out;
}

inline const ProcessLoad* rowOf(const std::vector<ProcessLoad>& rows, pid_t id) {
    const auto it = std::find_if(rows.begin(), rows.end(), [id](const ProcessLoad& r) { return r.id == id; });
    return it == rows.end() ? nullptr : &*it;
}

} // namespace test
} // namespace sorv
