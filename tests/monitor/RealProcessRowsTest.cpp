// The monitor against real processes: the machine's process table narrowed to this test's own children
// (so that whatever else runs cannot crowd them out), on the real clock.
#include "RowsTestSupport.h"
#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <optional>
#include <thread>

using namespace sorv;
using sorv::test::ChildProcesses;
using sorv::test::ChildProcessTable;
using sorv::test::rowOf;

class RealProcessRows : public ::testing::Test {
protected:
    ProcessMonitor& make(int cores) {
        h.host->cores = cores;
        auto env = h.environment();
        env.processes = table;
        env.clock = std::make_shared<SystemClock>();
        env.ownPID = ::getpid();
        env.startsTimer = false;
        h.monitor = std::make_unique<ProcessMonitor>(env);
        return *h.monitor;
    }

    // Lists a child for the monitor's sweeps.
    pid_t watch(pid_t pid) {
        EXPECT_GT(pid, 0);
        table->listed.insert(pid);
        return pid;
    }

    // One timer fire, half a second after the last; the host's share is driven so that the CPU gate
    // opens, the children's shares are their own.
    void tick() {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        h.host->advanceBusy(100);
        h.monitor->tick();
    }

    std::optional<double> measuredShare(pid_t pid) const {
        for (const auto& candidate : h.monitor->lastRealCandidates()) {
            if (candidate.pid == pid) {
                return candidate.percent;
            }
        }
        return std::nullopt;
    }

    test::MonitorHarness h;
    ChildProcesses children;
    std::shared_ptr<ChildProcessTable> table = std::make_shared<ChildProcessTable>();
};

TEST_F(RealProcessRows, ASpinningChildIsListedWhileItLoadsTheCpu) {
    // A copy of the shell, so that the spinner runs under a name of its own.
    const std::string shell = h.dir.filePath("sorvspinner").toStdString();
    ASSERT_TRUE(test::copyProgram("/bin/sh", shell));
    const pid_t spinner = watch(children.spawnSpinner(shell));
    auto& m = make(1); // one core is the whole machine: the spinner's share is far above the limit
    m.setVisibilityThreshold(10);

    tick(); // primes the host counters
    tick(); // first sweep: readings only
    tick();
    const ProcessLoad* row = rowOf(m.topProcesses()(), spinner);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->displayName, "sorvspinner");
    EXPECT_GT(row->cpuPercent, 10);
    EXPECT_TRUE(row->startTime);

    const auto found = m.searchResults("SPINN", 30);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, spinner);

    ASSERT_TRUE(children.stop(spinner));
    tick(); // may still measure the spinning before the stop
    tick();
    EXPECT_EQ(rowOf(m.topProcesses()(), spinner), nullptr);
}

TEST_F(RealProcessRows, ASpinningChildTakesOneCoresShareAndASleepingChildNone) {
    const long online = ::sysconf(_SC_NPROCESSORS_ONLN);
    ASSERT_GT(online, 0);
    const int cores = static_cast<int>(online);
    const pid_t spinner = watch(children.spawnSpinner());
    const pid_t sleeper = watch(children.spawnSleeper());
    make(cores);

    tick(); // primes the host counters
    tick(); // first sweep: readings only
    tick(); // second sweep: shares

    // A busy machine may give the spinner less than its core; it can never take more.
    const double oneCore = 100.0 / cores;
    const auto spinning = measuredShare(spinner);
    ASSERT_TRUE(spinning);
    EXPECT_GT(*spinning, 0.3 * oneCore);
    EXPECT_LT(*spinning, 1.1 * oneCore);
    const auto sleeping = measuredShare(sleeper);
    ASSERT_TRUE(sleeping);
    EXPECT_LT(*sleeping, 0.01 * oneCore);
}

TEST_F(RealProcessRows, ASpinningSessionProcessIsSystemWork) {
    // A copy of the shell named as the session's compositor, as a user may run one by mistake.
    const std::string shell = h.dir.filePath("session/weston").toStdString();
    ASSERT_TRUE(test::copyProgram("/bin/sh", shell));
    const pid_t weston = watch(children.spawnSpinner(shell));
    const pid_t sleeper = watch(children.spawnSleeper());
    auto& m = make(1);
    m.setVisibilityThreshold(10);

    tick(); // primes the host counters
    tick(); // first sweep: readings only
    ASSERT_TRUE(table->waitForCPUTime(weston, 0.1));
    tick();
    EXPECT_EQ(rowOf(m.topProcesses()(), weston), nullptr);
    EXPECT_FALSE(measuredShare(weston));
    EXPECT_TRUE(measuredShare(sleeper));
    // The host is driven at 100 %; all of it but the sleeper's sliver is left to the system share.
    EXPECT_GT(m.systemPercent()(), 90);
    EXPECT_TRUE(m.searchResults("weston", 30).empty());
}
