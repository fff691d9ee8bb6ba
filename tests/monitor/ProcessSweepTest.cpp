/*
 * Checks the sweep that a ProcessMonitor makes on its ticks: CPU shares from the difference
 * between two readings, groups of processes that belong to one application, and footprints summed
 * per group. The first tick only primes the monitor, the second takes readings and forms groups,
 * and shares can follow from the third on, so the tests change CPU times between the later ticks.
 * Results go by the pid of the group's leader, which is the running application if it is a member
 * and otherwise the smallest pid.
 */
#include "common/MonitorHarness.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace sorv;
using sorv::test::MonitorHarness;

namespace {

// Finds a group only by its leader; any other member gives -1. Shares don't go below zero, so -1
// can't be mistaken for one.
double percentOf(const ProcessMonitor& m, pid_t leader) {
    for (const auto& c : m.lastRealCandidates()) {
        if (c.pid == leader) {
            return c.percent;
        }
    }
    return -1;
}

std::vector<pid_t> sorted(std::vector<pid_t> v) {
    std::sort(v.begin(), v.end());
    return v;
}

// The same processes, listed from the highest pid down.
class ReverseListing final : public platform::ProcessTable {
public:
    explicit ReverseListing(std::shared_ptr<const platform::ProcessTable> table) : table_(std::move(table)) {}
    std::vector<pid_t> runningPIDs() const override {
        auto pids = table_->runningPIDs();
        std::reverse(pids.begin(), pids.end());
        return pids;
    }
    std::optional<platform::ProcessUsage> usage(pid_t pid) const override { return table_->usage(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override {
        return table_->executablePath(pid);
    }
    std::optional<std::string> name(pid_t pid) const override { return table_->name(pid); }
    std::optional<pid_t> parentPID(pid_t pid) const override { return table_->parentPID(pid); }
    std::optional<std::uint64_t> startTime(pid_t pid) const override { return table_->startTime(pid); }

private:
    std::shared_ptr<const platform::ProcessTable> table_;
};

} // namespace

TEST(ProcessSweep, SharesAreCpuTimeOverIntervalOverCores) {
    MonitorHarness h; // 8 cores
    h.processes->add(10, "/usr/bin/worker", 100);
    auto& m = h.make();
    h.tick(0);
    h.tick(10); // first sweep: readings only
    EXPECT_TRUE(m.lastRealCandidates().empty());
    h.processes->processes[10].usage.cpuTime += 2;
    h.tick(10);
    EXPECT_NEAR(percentOf(m, 10), 5, 1e-9); // 2 / 5 x 100 / 8
}

// The clock moves 0.05 s, but the divisor is held at 0.1 s: 0.01 / 0.1 x 100 / 8 = 1.25, where the
// true interval would give 2.5.
TEST(ProcessSweep, IntervalIsAtLeastATenthOfASecond) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/worker", 0);
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    h.processes->processes[10].usage.cpuTime += 0.01;
    h.tick(10, 0.05);
    EXPECT_NEAR(percentOf(m, 10), 0.01 / 0.1 * 100 / 8, 1e-9);
}

TEST(ProcessSweep, NewProcessesAndReusedPidsGiveNoSampleButCountInFootprints) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/a", 5, 1000, 1);
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    h.processes->add(11, "/usr/bin/b", 50, 2000, 7); // new
    // CPU time goes from 5 to 9, which would read as a 10 % share (4 / 5 x 100 / 8) if the new
    // process were measured against the old one's reading. The changed last argument tells them
    // apart.
    h.processes->add(10, "/usr/bin/a", 9, 3000, 2);  // pid reused
    h.tick(10);
    EXPECT_TRUE(m.lastRealCandidates().empty());
    EXPECT_EQ(m.lastFootprints().at(11), 2000u);
    EXPECT_EQ(m.lastFootprints().at(10), 3000u);
    h.processes->processes[10].usage.cpuTime += 1;
    h.tick(10);
    EXPECT_NEAR(percentOf(m, 10), 2.5, 1e-9);
}

TEST(ProcessSweep, FallingCpuTimeGivesZeroNotNegative) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/a", 5);
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    h.processes->processes[10].usage.cpuTime = 3;
    h.tick(10);
    // Taken as it stands, the drop from 5 to 3 would give -5. Zero also shows that the process
    // still has a candidate, since percentOf returns -1 for a missing one.
    EXPECT_EQ(percentOf(m, 10), 0);
}

// An empty result means no bundle. The suffix is matched with case, so "Tool.APP" is none, while a
// folder called just ".app" is one. The result is a normalized path: "/opt/x/../Y.app/bin/y" gives
// "/opt/Y.app".
TEST(ProcessSweep, OutermostBundleTable) {
    struct Case {
        const char* path;
        const char* bundle;
    };
    const Case cases[] = {
        {"/Applications/Main.app/Contents/MacOS/Main", "/Applications/Main.app"},
        {"/Applications/Main.app/Contents/Frameworks/Nested.app/Contents/MacOS/Nested",
         "/Applications/Main.app"},
        {"/Applications/Tool.APP/Contents/MacOS/Tool", ""},
        {"/usr/sbin/tool", ""},
        {"/opt/x/../Y.app/bin/y", "/opt/Y.app"},
        {"/opt/.app/bin", "/opt/.app"},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(ProcessMonitor::outermostBundle(c.path), c.bundle) << c.path;
    }
}

// Both paths cut down to /Applications/Main.app, so 20 and 30 share a group: (1 + 2) / 5 x 100 / 8
// = 7.5, and the footprints add up to 300. 30 leads although 20 is smaller. 40 and 41 run the same
// program but have no bundle, so each stays alone.
TEST(ProcessSweep, NestedBundlesFormOneGroupLedByTheRunningApplication) {
    MonitorHarness h;
    h.processes->add(20, "/Applications/Main.app/Contents/Frameworks/Nested.app/Contents/MacOS/Nested", 0,
                     100);
    h.processes->add(30, "/Applications/Main.app/Contents/MacOS/Main", 0, 200);
    h.processes->add(40, "/usr/sbin/tool", 0, 50);
    h.processes->add(41, "/usr/sbin/tool", 0, 60);
    h.applications->running = {{30, "/Applications/Main.app", "Main", "", true}};
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    h.processes->processes[20].usage.cpuTime += 1;
    h.processes->processes[30].usage.cpuTime += 2;
    h.tick(10);
    EXPECT_NEAR(percentOf(m, 30), 7.5, 1e-9);
    EXPECT_EQ(sorted(m.groupMembers().at(30)), (std::vector<pid_t>{20, 30}));
    EXPECT_EQ(m.lastFootprints().at(30), 300u);
    EXPECT_EQ(m.groupMembers().at(40), std::vector<pid_t>{40});
    EXPECT_EQ(m.groupMembers().at(41), std::vector<pid_t>{41});
    EXPECT_EQ(m.groupMembers().size(), 3u);
}

TEST(ProcessSweep, GroupWithoutItsRunningApplicationIsLedByTheSmallestMember) {
    struct Case {
        std::vector<platform::RunningApplication> running;
        pid_t leader;
    };
    // The application is matched by its bundle path, and only the first listed match counts. In
    // the second case that is 31, so the lead falls to 20 even though 30 is listed next. In the
    // last case 30 runs but names no bundle, so it can't lead either.
    const Case cases[] = {
        {{{99, "/Applications/Main.app", "Main", "", true}}, 20}, // app not a member
        {{{31, "/Applications/Main.app", "Main", "", true}, {30, "/Applications/Main.app", "Main", "", true}},
         20}, // first listed wins, and it is no member
        {{{30, "/Applications/Main.app", "Main", "", true}, {31, "/Applications/Main.app", "Main", "", true}},
         30},
        {{{30, std::nullopt, "Main", "", true}}, 20}, // no bundle path
    };
    for (const auto& c : cases) {
        MonitorHarness h;
        h.processes->add(20, "/Applications/Main.app/Contents/MacOS/Helper");
        h.processes->add(30, "/Applications/Main.app/Contents/MacOS/Main");
        h.processes->unreadable.insert(31);
        h.applications->running = c.running;
        auto& m = h.make();
        h.tick(0);
        h.tick(10);
        // Has to end the test on failure, because begin() of an empty map must not be
        // dereferenced.
        ASSERT_EQ(m.groupMembers().size(), 1u);
        EXPECT_EQ(m.groupMembers().begin()->first, c.leader);
    }
}

// 50 and 51 are joined by the desktop entry of their units, as their paths hold no bundle. 51
// leads because it is the running application with that same entry. 60 has no unit and stays
// alone.
TEST(ProcessSweep, DesktopApplicationUnitsGroupProcessesWithoutBundleFolders) {
    MonitorHarness h;
    const std::string entry = "/usr/share/applications/org.example.Editor.desktop";
    h.processes->add(50, "/usr/lib/editor/editor", 0, 10);
    h.processes->add(51, "/usr/lib/editor/renderer", 0, 20);
    h.processes->add(60, "/usr/bin/bash", 0, 5);
    h.applications->units = {{50, entry}, {51, entry}};
    h.applications->running = {{51, entry, "Editor", "editor", true}};
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    EXPECT_EQ(sorted(m.groupMembers().at(51)), (std::vector<pid_t>{50, 51}));
    EXPECT_EQ(m.lastFootprints().at(51), 30u);
    EXPECT_EQ(m.groupMembers().at(60), std::vector<pid_t>{60});
}

TEST(ProcessSweep, BundleKeysAreLookedUpOncePerProcessLife) {
    MonitorHarness h;
    h.processes->add(50, "/usr/lib/editor/editor");
    auto& m = h.make();
    h.tick(0);
    for (int i = 0; i < 4; ++i) {
        h.tick(10);
    }
    // Pid 50 belongs to no unit, so what is remembered here is that there is none; that answer too
    // must not be looked up again in later sweeps.
    EXPECT_EQ(h.applications->lookups, 1);
    (void)m;
}

// A remembered bundle belongs to one process, not to the pid. If it outlived the process, the
// unrelated program would stay in Main's group and add to its share and footprint.
TEST(ProcessSweep, ReusedPidDoesNotKeepTheOldApplicationsKey) {
    MonitorHarness h;
    h.processes->add(30, "/Applications/Main.app/Contents/MacOS/Main", 0, 0, 1);
    h.processes->add(31, "/Applications/Main.app/Contents/MacOS/Helper", 0, 0, 1);
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    ASSERT_EQ(m.groupMembers().size(), 1u);
    // Between two sweeps, pid 31 ends and an unrelated program starts under the same pid.
    h.processes->add(31, "/usr/bin/unrelated", 0, 0, 2);
    h.tick(10);
    EXPECT_EQ(m.groupMembers().at(30), std::vector<pid_t>{30});
    EXPECT_EQ(m.groupMembers().at(31), std::vector<pid_t>{31});
}

TEST(ProcessSweep, OwnProcessAndUnreadableProcessesAreLeftOut) {
    MonitorHarness h;
    h.processes->add(999'999, "/usr/bin/sorv");
    h.processes->add(10, "/usr/bin/a");
    h.processes->add(11, "/usr/bin/b");
    h.processes->unreadable.insert(11);
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    EXPECT_EQ(m.previousProcessReadings().size(), 1u);
    EXPECT_TRUE(m.previousProcessReadings().contains(10));
    EXPECT_EQ(m.groupMembers().size(), 1u);
}

TEST(ProcessSweep, EmptyProcessListEmptiesEveryMap) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/a");
    auto& m = h.make();
    h.tick(0);
    h.tick(10);
    // This second sweep fills the candidates too, so that all four results have something to lose.
    h.tick(10);
    h.processes->processes.clear();
    h.tick(10);
    EXPECT_TRUE(m.lastRealCandidates().empty());
    EXPECT_TRUE(m.previousProcessReadings().empty());
    EXPECT_TRUE(m.groupMembers().empty());
    EXPECT_TRUE(m.lastFootprints().empty());
}

// Whatever order the platform lists processes in, the sweep finds the same groups and shares.
TEST(ProcessSweep, TheListingOrderChangesNothing) {
    struct Outcome {
        std::vector<std::pair<pid_t, double>> candidates;
        std::map<pid_t, std::vector<pid_t>> members;
        std::map<pid_t, std::uint64_t> footprints;
    };
    const auto run = [](bool reversed) {
        MonitorHarness h;
        h.processes->add(20, "/Applications/Main.app/Contents/MacOS/Helper", 0, 100, 5);
        h.processes->add(30, "/Applications/Main.app/Contents/MacOS/Main", 0, 200, 6);
        h.processes->add(40, "/usr/bin/tool", 0, 50, 7);
        h.processes->add(50, "/usr/lib/editor/editor", 0, 10, 8);
        h.processes->add(51, "/usr/lib/editor/renderer", 0, 20, 9);
        const std::string entry = "/usr/share/applications/org.example.Editor.desktop";
        h.applications->units = {{50, entry}, {51, entry}};
        h.applications->running = {{30, "/Applications/Main.app", "Main", "", true}};
        auto env = h.environment();
        if (reversed) {
            // The wrapper reads the same table that is changed further down, so both runs see the
            // same processes and differ in order alone.
            env.processes = std::make_shared<ReverseListing>(h.processes);
        }
        h.monitor = std::make_unique<ProcessMonitor>(env);
        h.tick(0);
        h.tick(10);
        for (auto& [pid, process] : h.processes->processes) {
            // Ties the added time to the pid (20 gets 10 s, 30 gets 15 s), so that time credited
            // to the wrong group shows in the shares.
            process.usage.cpuTime += 0.5 * pid;
        }
        h.processes->add(60, "/usr/bin/late", 0, 70, 10);
        h.processes->processes.erase(40);
        h.tick(10);
        Outcome outcome;
        for (const auto& c : h.monitor->lastRealCandidates()) {
            outcome.candidates.emplace_back(c.pid, c.percent);
        }
        outcome.members = h.monitor->groupMembers();
        outcome.footprints = h.monitor->lastFootprints();
        return outcome;
    };
    const Outcome forward = run(false);
    const Outcome backward = run(true);
    // Compared without a tolerance: the order of the candidates and their summed shares must match
    // exactly.
    EXPECT_EQ(backward.candidates, forward.candidates);
    EXPECT_EQ(backward.members, forward.members);
    EXPECT_EQ(backward.footprints, forward.footprints);
    EXPECT_EQ(forward.members.at(30), (std::vector<pid_t>{20, 30}));
    EXPECT_EQ(forward.members.at(50), (std::vector<pid_t>{50, 51}));
    EXPECT_EQ(forward.members.at(60), (std::vector<pid_t>{60}));
    EXPECT_EQ(forward.members.size(), 3u);
    // Groups 30 and 50 have two readings to compare; 60 was added just before the last sweep and
    // 40 is gone.
    EXPECT_EQ(forward.candidates.size(), 2u);
}
