#include "platform/linux/PosixProcessSignals.h"

#include "common/ChildProcesses.h"

#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <optional>
#include <vector>

using sorv::platform::PosixProcessSignals;

namespace {

// The pids that kill(2) would read as a process group, as every process, or as init.
const std::vector<pid_t> refusedPids{0, -1, 1, -2, INT_MIN};

// Signal 0 only asks whether a signal could be delivered, so the guard is checked here without risk even if
// it were gone: kill(0, 0) and kill(-1, 0) succeed for any process, and so does kill(1, 0) for root.
TEST(PosixProcessSignals, RefusesGroupsEveryProcessAndInit) {
    PosixProcessSignals signals;
    for (const pid_t pid : refusedPids) {
        EXPECT_FALSE(signals.send(pid, 0)) << pid;
    }
    EXPECT_FALSE(signals.send(-::getpgrp(), 0));

    sorv::test::ChildProcesses children;
    const pid_t sleeper = children.spawnSleeper();
    ASSERT_NE(sleeper, 0);
    EXPECT_TRUE(signals.send(sleeper, 0));
    EXPECT_TRUE(signals.send(sleeper, SIGSTOP));
    EXPECT_TRUE(sorv::test::waitUntilStopped(sleeper));
}

// What a refused pid would have reached, seen from inside a fresh user and pid namespace: there kill(-1)
// and kill(0) reach only the namespace's own processes, so a sender without its guard harms nothing
// outside. Bits of the result: 1 the sender reported a delivery, 2 the namespace's init received the
// signal, 4 a bystander did, 8 the namespace could not be set up (checked before anything is sent).
enum : int { reported = 1, initReceived = 2, bystanderReceived = 4, noNamespace = 8 };

using Sender = bool (*)(pid_t pid, int signal);

void ignoreSignal(int) {}

// Runs as pid 1 of the namespace, in a session of its own; only async-signal-safe calls after fork.
[[noreturn]] void namespaceInit(Sender sender, const std::vector<pid_t>& pids) {
    if (::getpid() != 1 || ::setsid() < 0) {
        ::_exit(noNamespace);
    }
    // Init only takes signals it handles; blocked, they stay pending where they can be seen.
    struct sigaction action {};
    action.sa_handler = ignoreSignal;
    ::sigaction(SIGUSR1, &action, nullptr);
    sigset_t watched;
    ::sigemptyset(&watched);
    ::sigaddset(&watched, SIGUSR1);
    ::sigaddset(&watched, SIGTERM);
    ::sigprocmask(SIG_BLOCK, &watched, nullptr);

    const pid_t bystander = ::fork();
    if (bystander == 0) {
        // SIGUSR1 sorts before SIGTERM, so a stray one is taken first once both are pending.
        int taken = 0;
        ::sigwait(&watched, &taken);
        ::_exit(taken == SIGUSR1 ? 1 : 0);
    }
    const pid_t caller = ::fork();
    if (caller == 0) {
        bool delivered = false;
        for (const pid_t pid : pids) {
            delivered = sender(pid, SIGUSR1) || delivered;
        }
        ::_exit(delivered ? 1 : 0);
    }
    int result = 0;
    int status = 0;
    if (caller < 0 || bystander < 0 || ::waitpid(caller, &status, 0) != caller) {
        ::_exit(noNamespace);
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result |= reported;
    }
    sigset_t pending;
    ::sigpending(&pending);
    if (::sigismember(&pending, SIGUSR1) == 1) {
        result |= initReceived;
    }
    ::kill(bystander, SIGTERM);
    if (::waitpid(bystander, &status, 0) != bystander || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        result |= bystanderReceived;
    }
    ::_exit(result);
}

// The result bits, or nothing when this machine gives no namespace to run in.
std::optional<int> sendInsideNamespace(Sender sender, const std::vector<pid_t>& pids) {
    const pid_t outer = ::fork();
    if (outer < 0) {
        return std::nullopt;
    }
    if (outer == 0) {
        // A pid namespace applies to the children of the caller, so the sender runs two forks down.
        if (::unshare(CLONE_NEWUSER | CLONE_NEWPID) != 0) {
            ::_exit(noNamespace);
        }
        const pid_t init = ::fork();
        if (init == 0) {
            namespaceInit(sender, pids);
        }
        int status = 0;
        if (init < 0 || ::waitpid(init, &status, 0) != init || !WIFEXITED(status)) {
            ::_exit(noNamespace);
        }
        ::_exit(WEXITSTATUS(status));
    }
    int status = 0;
    if (::waitpid(outer, &status, 0) != outer || !WIFEXITED(status) || WEXITSTATUS(status) == noNamespace) {
        return std::nullopt;
    }
    return WEXITSTATUS(status);
}

bool realSender(pid_t pid, int signal) {
    PosixProcessSignals signals;
    return signals.send(pid, signal);
}

TEST(PosixProcessSignals, RefusedPidsSendNoSignal) {
    // Without the guard, the same setup sees the signals arrive.
    const auto unguarded =
        sendInsideNamespace([](pid_t pid, int signal) { return ::kill(pid, signal) == 0; }, {0, -1});
    if (!unguarded) {
        GTEST_SKIP() << "no user and pid namespace can be made here";
    }
    EXPECT_EQ(*unguarded, reported | initReceived | bystanderReceived);

    EXPECT_EQ(sendInsideNamespace(realSender, refusedPids), 0);
}

} // namespace
