#include "common/ChildProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>

using namespace sorv::test;

namespace {

// The one child of a process, as /proc lists it; 0 while it has none.
pid_t onlyChildOf(pid_t parent) {
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    pid_t child = 0;
    in >> child;
    return child;
}

} // namespace

// Whether whatever started the program reaps it once it dies: a terminal's shell does; a container's
// first process or a launcher that starts it and execs itself away may not, and leave it a zombie.
class CrashWhilePaused : public ::testing::TestWithParam<bool> {};

// The whole way from a pause to a crash: processes paused through the monitor keep running after
// the program that paused them is killed with SIGKILL.
TEST_P(CrashWhilePaused, TheShellWatchdogContinuesThePausedApplication) {
    const bool reaped = GetParam();
    QTemporaryDir dir;
    ChildProcesses children;
    const pid_t first = children.spawnSleeper();
    const pid_t second = children.spawnSleeper();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    const QStringList arguments{dir.filePath("data"), dir.filePath("settings.ini"), QString::number(first),
                                QString::number(second)};
    QProcess launched;
    if (reaped) {
        launched.start(SORV_PAUSE_HOLDER, arguments);
    } else {
        // The shell starts the holder and becomes a sleep, which never waits for its child.
        launched.start("/bin/sh",
                       QStringList{"-c", "\"$0\" \"$@\" & exec sleep 1000", SORV_PAUSE_HOLDER} + arguments);
    }
    ASSERT_TRUE(launched.waitForReadyRead(10'000)) << launched.readAllStandardError().toStdString();
    ASSERT_EQ(launched.readAllStandardOutput().trimmed(), "paused");
    const pid_t holder = reaped ? static_cast<pid_t>(launched.processId())
                                : onlyChildOf(static_cast<pid_t>(launched.processId()));
    ASSERT_GT(holder, 0);
    // A stop takes effect once the target is next scheduled, which a loaded machine may delay.
    EXPECT_TRUE(waitUntilStopped(first));
    EXPECT_TRUE(waitUntilStopped(second));
    const QString pidsFile = dir.filePath("data/paused.pids");
    EXPECT_TRUE(QFile::exists(pidsFile));

    ::kill(holder, SIGKILL);
    if (reaped) {
        ASSERT_TRUE(launched.waitForFinished(5'000));
    } else {
        ASSERT_TRUE(waitUntil([&] { return processState(holder) == 'Z'; }));
    }

    EXPECT_TRUE(waitUntilNotStopped(first));
    EXPECT_TRUE(waitUntilNotStopped(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(pidsFile); }, 5'000));
    if (!reaped) {
        EXPECT_EQ(processState(holder), 'Z') << "continued while the holder was still unreaped";
        launched.kill();
        launched.waitForFinished(5'000);
    }
}

INSTANTIATE_TEST_SUITE_P(Parent, CrashWhilePaused, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Reaps" : "NeverReaps"; });
