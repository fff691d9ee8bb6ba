#include "RowsTestSupport.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <gtest/gtest.h>

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

using namespace sorv;
using sorv::test::rowOf;

namespace {

// The real process table, narrowed to this test's own children so that whatever else runs on the
// machine cannot crowd them out of the five rows.
class OwnChildrenTable final : public platform::ProcessTable {
public:
    std::vector<pid_t> runningPIDs() const override {
        std::vector<pid_t> children;
        for (const pid_t pid : real_.runningPIDs()) {
            if (real_.parentPID(pid) == ::getpid()) {
                children.push_back(pid);
            }
        }
        return children;
    }
    std::optional<platform::ProcessUsage> usage(pid_t pid) const override { return real_.usage(pid); }
    std::optional<std::string> executablePath(pid_t pid) const override { return real_.executablePath(pid); }
    std::optional<std::string> name(pid_t pid) const override { return real_.name(pid); }
    std::optional<pid_t> parentPID(pid_t pid) const override { return real_.parentPID(pid); }
    std::optional<std::uint64_t> startTime(pid_t pid) const override { return real_.startTime(pid); }

private:
    platform::ProcfsProcessTable real_;
};

// A child that keeps one core busy until it is stopped, killed and reaped on destruction.
class Spinner {
public:
    Spinner() {
        pid_ = ::fork();
        if (pid_ == 0) {
            ::prctl(PR_SET_NAME, "sorvspinner");
            volatile unsigned long turns = 0;
            for (;;) {
                turns = turns + 1;
            }
        }
    }
    ~Spinner() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    Spinner(const Spinner&) = delete;
    Spinner& operator=(const Spinner&) = delete;

    pid_t pid() const { return pid_; }
    void stop() {
        ::kill(pid_, SIGSTOP);
        ::waitpid(pid_, nullptr, WUNTRACED);
    }

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(RealProcessRows, ASpinningChildIsListedWhileItLoadsTheCpu) {
    test::MonitorHarness h;
    h.host->cores = 1; // one core is the whole machine: the spinner's share is far above the limit
    auto env = h.environment();
    env.processes = std::make_shared<OwnChildrenTable>();
    env.clock = std::make_shared<SystemClock>();
    env.ownPID = ::getpid();
    h.monitor = std::make_unique<ProcessMonitor>(env);
    auto& m = *h.monitor;
    m.setVisibilityThreshold(10);

    Spinner spinner;
    const auto tick = [&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        h.host->advanceBusy(100); // the host's share is driven so that the CPU gate opens
        m.tick();
    };
    tick(); // primes the host counters
    tick(); // first sweep: readings only
    tick();
    const ProcessLoad* row = rowOf(m.topProcesses()(), spinner.pid());
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->displayName, "sorvspinner");
    EXPECT_GT(row->cpuPercent, 10);
    EXPECT_TRUE(row->startTime);

    const auto found = m.searchResults("SPINN", 30);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].id, spinner.pid());

    spinner.stop();
    tick(); // may still measure the spinning before the stop
    tick();
    EXPECT_EQ(rowOf(m.topProcesses()(), spinner.pid()), nullptr);
}
