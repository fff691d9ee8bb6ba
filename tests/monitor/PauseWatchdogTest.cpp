#include "monitor/PauseWatchdog.h"
#include "common/CapturedStderr.h"
#include "common/ChildProcesses.h"
#include "common/FileSizeLimit.h"
#include "platform/linux/CleanChildLauncher.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <tuple>
#include <utility>

namespace sorv {
namespace {

using test::CapturedStderr;
using test::ChildProcesses;
using test::isStopped;
using test::processExists;
using test::processState;
using test::waitUntil;

std::string readAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    if (!file.open(QIODevice::ReadOnly)) {
        return {};
    }
    return file.readAll().toStdString();
}

bool fileExists(const std::string& path) {
    return QFile::exists(QString::fromStdString(path));
}

std::vector<std::string> commandLine(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::vector<std::string> words;
    for (std::string word; std::getline(in, word, '\0');) {
        words.push_back(word);
    }
    return words;
}

std::string statusLine(pid_t pid, const std::string& name) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return line.substr(name.size() + 1);
        }
    }
    return {};
}

std::string linkTarget(const std::string& path) {
    char buffer[PATH_MAX] = {};
    const ssize_t length = ::readlink(path.c_str(), buffer, sizeof buffer - 1);
    return length > 0 ? std::string(buffer, static_cast<std::size_t>(length)) : std::string();
}

// The shell runs "sleep 1" between its probes of the watched process.
bool isWaitingInItsLoop(pid_t shell) {
    const std::string base = "/proc/" + std::to_string(shell) + "/task/" + std::to_string(shell);
    std::ifstream in(base + "/children");
    std::string child;
    return static_cast<bool>(in >> child);
}

// The watchdog waits for a stand-in of Sorv, a child of the test, so the test can make "Sorv" die.
class PauseWatchdogTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        ASSERT_GT(sorv, 0);
        ASSERT_GT(paused, 0);
        watchdog = std::make_unique<PauseWatchdog>(folder.path().toStdString(), launcher, sorv);
    }

    void syncAndTrack(const std::vector<pid_t>& pids) {
        EXPECT_TRUE(watchdog->sync(pids));
        children.adopt(watchdog->processID());
    }

    // Declared first so that it ends the children, and every watchdog a test started, last: also when
    // the test fails half-way, none outlives the run.
    ChildProcesses children;
    QTemporaryDir folder;
    const std::shared_ptr<platform::ProcessLauncher> launcher =
        std::make_shared<platform::CleanChildLauncher>();
    const pid_t sorv = children.spawnSleeper();
    const pid_t paused = children.spawnSleeper();
    std::unique_ptr<PauseWatchdog> watchdog;
};

TEST_F(PauseWatchdogTest, ScriptIsTheThreeLineWatcher) {
    const std::string_view script = PauseWatchdog::script();
    EXPECT_EQ(script.size(), 264u);
    EXPECT_EQ(std::count(script.begin(), script.end(), '\n'), 2);
    EXPECT_NE(script.back(), '\n');
}

TEST_F(PauseWatchdogTest, FirstSyncLaunchesOneWatchdogAndLaterSyncsOnlyRewriteTheFile) {
    syncAndTrack({41, 42});
    EXPECT_EQ(readAll(watchdog->filePath()), "41\n42");
    ASSERT_TRUE(watchdog->isRunning());
    const std::optional<pid_t> first = watchdog->processID();

    syncAndTrack({42, 41, 7});
    EXPECT_EQ(readAll(watchdog->filePath()), "42\n41\n7");
    EXPECT_TRUE(watchdog->isRunning());
    EXPECT_EQ(watchdog->processID(), first);
}

TEST_F(PauseWatchdogTest, PidsBelowOneAreNeverListed) {
    syncAndTrack({0, -1});
    EXPECT_FALSE(watchdog->isRunning());
    EXPECT_FALSE(fileExists(watchdog->filePath()));

    syncAndTrack({-1, 5, 0});
    EXPECT_EQ(readAll(watchdog->filePath()), "5");
}

TEST_F(PauseWatchdogTest, LaunchesDetachedWithItsArgumentsAndNullStreams) {
    syncAndTrack({paused});
    ASSERT_TRUE(watchdog->isRunning());
    const pid_t pid = *watchdog->processID();
    EXPECT_EQ(::getsid(pid), pid);
    for (const int fd : {0, 1, 2}) {
        EXPECT_EQ(linkTarget("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)), "/dev/null");
    }
    const std::vector<std::string> expected = {"/bin/sh",
                                               "-c",
                                               std::string(PauseWatchdog::script()),
                                               "sorv-watchdog",
                                               std::to_string(sorv),
                                               watchdog->filePath()};
    // The arguments show in /proc only once the new program image is fully set up.
    EXPECT_TRUE(waitUntil([&] { return !commandLine(pid).empty(); }));
    EXPECT_EQ(commandLine(pid), expected);
    EXPECT_EQ(watchdog->filePath(), folder.filePath("paused.pids").toStdString());
}

TEST_F(PauseWatchdogTest, StartsWithNoSignalBlockedSoThatStopEndsIt) {
    // dash unblocks every signal itself when it starts; bash keeps the mask it was given, so it shows
    // whether the launch cleared the mask that Sorv's main thread sets.
    PauseWatchdog bash(folder.path().toStdString(), launcher, sorv, "/bin/bash");
    const int termination[] = {SIGTERM, SIGINT, SIGHUP};
    sigset_t blocked;
    sigemptyset(&blocked);
    for (const int signal : termination) {
        sigaddset(&blocked, signal);
    }
    sigset_t previous;
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &blocked, &previous), 0);
    bash.sync({paused});
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    children.adopt(bash.processID());
    ASSERT_TRUE(bash.isRunning());
    const pid_t pid = *bash.processID();

    const auto terminationBlocked = [&] {
        const std::uint64_t mask = std::stoull(statusLine(pid, "SigBlk"), nullptr, 16);
        return std::any_of(std::begin(termination), std::end(termination),
                           [&](int signal) { return (mask >> (signal - 1)) & 1u; });
    };
    // The shell may block signals for a moment around a fork, so look until it runs freely.
    EXPECT_TRUE(waitUntil([&] { return !terminationBlocked(); }));

    bash.stop();
    EXPECT_FALSE(processExists(pid)) << "ended and reaped, not left running or a zombie";
}

TEST_F(PauseWatchdogTest, EmptySyncEndsTheWatchdogAndDeletesTheFile) {
    syncAndTrack({paused});
    ASSERT_TRUE(watchdog->isRunning());
    const pid_t pid = *watchdog->processID();

    watchdog->sync({});
    EXPECT_FALSE(watchdog->isRunning());
    EXPECT_FALSE(processExists(pid));
    EXPECT_FALSE(fileExists(watchdog->filePath()));

    // A second stop, with nothing running and no file, is harmless.
    watchdog->stop();
    EXPECT_FALSE(fileExists(watchdog->filePath()));
}

TEST_F(PauseWatchdogTest, SyncAfterTheWatchdogWasKilledLaunchesANewOne) {
    syncAndTrack({paused});
    const pid_t first = *watchdog->processID();
    ::kill(first, SIGKILL);
    ASSERT_TRUE(waitUntil([&] { return !watchdog->isRunning(); }));
    EXPECT_FALSE(processExists(first)); // reaped by the check

    syncAndTrack({paused});
    EXPECT_TRUE(watchdog->isRunning());
    EXPECT_NE(watchdog->processID(), std::optional<pid_t>(first));
}

TEST_F(PauseWatchdogTest, StopAfterAFailedLaunchSignalsNothing) {
    std::vector<std::pair<pid_t, int>> sent;
    PauseWatchdog failing(folder.path().toStdString(), launcher, sorv, "/nonexistent/sh",
                          [&](pid_t pid, int signal) {
                              sent.emplace_back(pid, signal);
                              return 0;
                          });
    CapturedStderr stderrText;
    EXPECT_FALSE(failing.sync({paused}));
    children.adopt(failing.processID());
    EXPECT_FALSE(failing.isRunning());
    EXPECT_EQ(failing.processID(), std::nullopt);
    EXPECT_EQ(readAll(failing.filePath()), std::to_string(paused));

    // A later sync tries again, and fails again the same way, without a second word.
    EXPECT_FALSE(failing.sync({paused}));
    EXPECT_FALSE(failing.isRunning());
    const std::string said = stderrText.text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find("/nonexistent/sh"), std::string::npos) << said;

    failing.stop();
    EXPECT_TRUE(sent.empty());
    EXPECT_FALSE(fileExists(failing.filePath()));
}

TEST_F(PauseWatchdogTest, StopSignalsOnlyTheWatchdogItStarted) {
    std::vector<std::pair<pid_t, int>> sent;
    PauseWatchdog recorded(folder.path().toStdString(), launcher, sorv, "/bin/sh",
                           [&](pid_t pid, int signal) {
                               sent.emplace_back(pid, signal);
                               return ::kill(pid, signal);
                           });
    recorded.sync({paused});
    children.adopt(recorded.processID());
    ASSERT_TRUE(recorded.isRunning());
    const pid_t pid = *recorded.processID();

    recorded.stop();
    EXPECT_EQ(sent, (std::vector<std::pair<pid_t, int>>{{pid, SIGTERM}}));
    EXPECT_FALSE(processExists(pid));

    // Once it is gone and forgotten, another stop sends nothing.
    recorded.stop();
    EXPECT_EQ(sent.size(), 1u);
}

// A watchdog reads only what its file says: a list that cannot be written leaves the file as it was, and
// no watchdog starts to read a file that lists nothing or other processes.
TEST_F(PauseWatchdogTest, AListThatCannotBeWrittenIsRefusedAndSaidOnce) {
    // The data folder's place is taken by a regular file, so nothing can be made in it.
    const QString blocked = folder.filePath("blocked");
    {
        QFile file(blocked);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    PauseWatchdog nowhere(blocked.toStdString(), launcher, sorv);
    CapturedStderr nowhereSaid;
    EXPECT_FALSE(nowhere.sync({paused}));
    EXPECT_FALSE(nowhere.sync({paused}));
    children.adopt(nowhere.processID());
    EXPECT_EQ(nowhere.processID(), std::nullopt) << "no watchdog for a list it cannot read";
    const std::string said = nowhereSaid.text();
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(nowhere.filePath()), std::string::npos) << said;

    // A running watchdog keeps the list it has when a longer one cannot be written.
    syncAndTrack({paused});
    const std::optional<pid_t> running = watchdog->processID();
    {
        const test::FileSizeLimit limit(2);
        EXPECT_FALSE(watchdog->sync({paused, 4242}));
    }
    EXPECT_EQ(readAll(watchdog->filePath()), std::to_string(paused));
    EXPECT_TRUE(watchdog->isRunning());
    EXPECT_EQ(watchdog->processID(), running);
}

// Whether or not the owning object still exists, the watchdog acts once the process it watches dies,
// whether that process is reaped or left a zombie by a parent that never waits for it.
class PauseWatchdogOutlivesTest : public PauseWatchdogTest,
                                  public ::testing::WithParamInterface<std::tuple<bool, bool>> {};

TEST_P(PauseWatchdogOutlivesTest, ContinuesListedProcessesAndDeletesTheFileWhenSorvDies) {
    const auto [destroyOwnerFirst, leftAZombie] = GetParam();
    const pid_t secondApp = children.spawnSleeper();
    ASSERT_TRUE(children.stop(paused));
    ASSERT_TRUE(children.stop(secondApp));
    syncAndTrack({paused, secondApp});
    ASSERT_TRUE(watchdog->isRunning());
    const pid_t watchdogPID = *watchdog->processID();
    const std::string file = watchdog->filePath();
    if (destroyOwnerFirst) {
        watchdog.reset();
        EXPECT_TRUE(processExists(watchdogPID));
        EXPECT_TRUE(fileExists(file));
    }
    // Once the watchdog waits in its loop (sleeping between probes), the children stay stopped while
    // "Sorv" lives.
    ASSERT_TRUE(waitUntil([&] { return isWaitingInItsLoop(watchdogPID); }));
    EXPECT_TRUE(isStopped(paused));
    EXPECT_TRUE(isStopped(secondApp));

    if (leftAZombie) {
        ::kill(sorv, SIGKILL);
        ASSERT_TRUE(children.waitUntilZombie(sorv));
    } else {
        children.end(sorv);
    }

    EXPECT_TRUE(waitUntil([&] { return !isStopped(paused) && !isStopped(secondApp); }));
    if (leftAZombie) {
        EXPECT_EQ(processState(sorv), 'Z') << "continued while Sorv was still unreaped";
    }
    EXPECT_TRUE(waitUntil([&] { return !fileExists(file); }));
    if (watchdog) {
        EXPECT_TRUE(waitUntil([&] { return !watchdog->isRunning(); }));
    } else {
        EXPECT_TRUE(children.waitForExit(watchdogPID));
    }
    EXPECT_FALSE(processExists(watchdogPID));
}

INSTANTIATE_TEST_SUITE_P(OwnerAndEnd, PauseWatchdogOutlivesTest,
                         ::testing::Combine(::testing::Bool(), ::testing::Bool()), [](const auto& info) {
                             return std::string(std::get<0>(info.param) ? "Destroyed" : "Alive") +
                                    (std::get<1>(info.param) ? "Zombie" : "Reaped");
                         });

} // namespace
} // namespace sorv
