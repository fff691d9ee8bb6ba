#include "RowsTestSupport.h"
#include "platform/linux/PosixProcessSignals.h"

#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <fstream>
#include <sstream>

using namespace sorv;
using sorv::test::RowsHarness;

namespace {

// A child process that waits for signals; stopped on creation, killed and reaped on destruction.
class StoppedChild {
public:
    StoppedChild() {
        pid_ = ::fork();
        if (pid_ == 0) {
            for (;;) {
                ::pause();
            }
        }
        ::kill(pid_, SIGSTOP);
        int status = 0;
        ::waitpid(pid_, &status, WUNTRACED);
    }
    ~StoppedChild() {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    StoppedChild(const StoppedChild&) = delete;
    StoppedChild& operator=(const StoppedChild&) = delete;

    pid_t pid() const { return pid_; }

    // Whether the child has been continued since it stopped.
    bool continued() const {
        int status = 0;
        return ::waitpid(pid_, &status, WCONTINUED | WNOHANG) == pid_ && WIFCONTINUED(status);
    }

    char state() const {
        std::ifstream in("/proc/" + std::to_string(pid_) + "/stat");
        std::stringstream text;
        text << in.rdbuf();
        const std::string stat = text.str();
        const auto close = stat.rfind(')');
        return close == std::string::npos || close + 2 >= stat.size() ? '?' : stat[close + 2];
    }

private:
    pid_t pid_ = -1;
};

} // namespace

TEST(StoppedProcesses, MembersOfAPausedApplicationWhoseLeaderEndedAreResumed) {
    StoppedChild sameProcess;
    StoppedChild otherProcess; // the pid now names a process other than the one stopped
    StoppedChild unrecorded;   // stopped without a known start time
    StoppedChild shared;       // stopped again under a group that is still paused
    ASSERT_EQ(sameProcess.state(), 'T');

    RowsHarness h;
    for (const auto* child : {&sameProcess, &otherProcess, &unrecorded, &shared}) {
        h.processes->add(child->pid(), "/usr/bin/child", 0, 0, 5);
    }
    h.addProcess(10);
    auto env = h.environment();
    env.processSignals = std::make_shared<platform::PosixProcessSignals>();
    h.monitor = std::make_unique<ProcessMonitor>(env);
    auto& m = *h.monitor;
    const pid_t endedLeader = 3'999'999;
    RowsTestAccess::setPaused(m, {endedLeader, 10});
    RowsTestAccess::stoppedPIDs(m) = {
        {endedLeader, {sameProcess.pid(), otherProcess.pid(), unrecorded.pid(), shared.pid()}},
        {10, {10, shared.pid()}}};
    RowsTestAccess::stoppedStartTimes(m) = {
        {sameProcess.pid(), 5}, {otherProcess.pid(), 6}, {shared.pid(), 5}, {10, 1}};
    h.tick(10, 1);
    h.tick(10, 1);

    EXPECT_EQ(m.pausedPIDs()(), std::set<pid_t>{10});
    EXPECT_EQ(RowsTestAccess::stoppedPIDs(m),
              (std::map<pid_t, std::vector<pid_t>>{{10, {10, shared.pid()}}}));
    EXPECT_EQ(RowsTestAccess::stoppedStartTimes(m),
              (std::map<pid_t, std::uint64_t>{{10, 1}, {shared.pid(), 5}}));
    EXPECT_TRUE(sameProcess.continued());
    EXPECT_TRUE(unrecorded.continued());
    EXPECT_FALSE(otherProcess.continued());
    EXPECT_EQ(otherProcess.state(), 'T');
    EXPECT_FALSE(shared.continued());
    EXPECT_EQ(shared.state(), 'T');
    RowsTestAccess::forgetStopped(m);
}

TEST(StoppedProcesses, StayRecordedWhileEveryLeaderIsPaused) {
    RowsHarness h;
    h.addProcess(10);
    auto& m = h.make();
    RowsTestAccess::setPaused(m, {10});
    RowsTestAccess::stoppedPIDs(m) = {{10, {10, 11}}, {-4, {12}}};
    h.tick(10, 1);
    h.tick(10, 1);
    EXPECT_EQ(RowsTestAccess::stoppedPIDs(m).size(), 2u);
}
