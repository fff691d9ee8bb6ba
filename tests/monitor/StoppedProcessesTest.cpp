/*
 * Checks what happens to the record of stopped processes when a sweep finds that a paused group's
 * leader has ended, or has not. The first test uses real stopped child processes and real signals,
 * while the process table the monitor reads is still the harness's. The record, the start times
 * and the paused set are filled by hand and must be in place before the ticks.
 */
#include "RowsTestSupport.h"
#include "common/ChildProcesses.h"
#include "platform/linux/PosixProcessSignals.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::ChildProcesses;
using sorv::test::isStopped;
using sorv::test::RowsHarness;

TEST(StoppedProcesses, MembersOfAPausedApplicationWhoseLeaderEndedAreResumed) {
    ChildProcesses children;
    const pid_t sameProcess = children.spawnStopped();
    const pid_t otherProcess =
        children.spawnStopped(); // the pid now names a process other than the one stopped
    const pid_t unrecorded = children.spawnStopped(); // stopped without a known start time
    const pid_t shared = children.spawnStopped();     // stopped again under a group that is still paused
    for (const pid_t child : {sameProcess, otherProcess, unrecorded, shared}) {
        ASSERT_TRUE(isStopped(child));
    }

    RowsHarness h;
    for (const pid_t child : {sameProcess, otherProcess, unrecorded, shared}) {
        // The table reports start time 5 for every child. The record below says 5, 6 or nothing,
        // and only the 6 contradicts it, so that child must not be signalled.
        h.processes->add(child, "/usr/bin/child", 0, 0, 5);
    }
    h.addProcess(10);
    auto env = h.environment();
    env.processSignals = std::make_shared<platform::PosixProcessSignals>();
    h.monitor = std::make_unique<ProcessMonitor>(env);
    auto& m = *h.monitor;
    // This pid is not in the process table, so the sweep takes the leader as ended.
    const pid_t endedLeader = 3'999'999;
    RowsTestAccess::setPaused(m, {endedLeader, 10});
    RowsTestAccess::stoppedPIDs(m) = {{endedLeader, {sameProcess, otherProcess, unrecorded, shared}},
                                      {10, {10, shared}}};
    RowsTestAccess::stoppedStartTimes(m) = {{sameProcess, 5}, {otherProcess, 6}, {shared, 5}, {10, 1}};
    h.tick(10, 1);
    h.tick(10, 1);

    EXPECT_EQ(m.pausedPIDs()(), std::set<pid_t>{10});
    EXPECT_EQ(RowsTestAccess::stoppedPIDs(m), (std::map<pid_t, std::vector<pid_t>>{{10, {10, shared}}}));
    EXPECT_EQ(RowsTestAccess::stoppedStartTimes(m), (std::map<pid_t, std::uint64_t>{{10, 1}, {shared, 5}}));
    EXPECT_TRUE(children.wasContinued(sameProcess));
    EXPECT_TRUE(children.wasContinued(unrecorded));
    EXPECT_FALSE(children.wasContinued(otherProcess));
    EXPECT_TRUE(isStopped(otherProcess));
    EXPECT_FALSE(children.wasContinued(shared));
    EXPECT_TRUE(isStopped(shared));
    RowsTestAccess::forgetStopped(m);
}

TEST(StoppedProcesses, StayRecordedWhileEveryLeaderIsPaused) {
    RowsHarness h;
    h.addProcess(10);
    auto& m = h.make();
    RowsTestAccess::setPaused(m, {10});
    // Neither 11 nor 12 is in the process table and -4 is not among the paused, yet both entries
    // survive the sweeps: a negative leader does not count as ended.
    RowsTestAccess::stoppedPIDs(m) = {{10, {10, 11}}, {-4, {12}}};
    h.tick(10, 1);
    h.tick(10, 1);
    EXPECT_EQ(RowsTestAccess::stoppedPIDs(m).size(), 2u);
}
