#include "common/ChildProcesses.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <csignal>

using namespace sorv::test;

// The whole way from a pause to a crash: processes paused through the monitor keep running after
// the program that paused them is killed with SIGKILL.
TEST(CrashWhilePaused, TheShellWatchdogContinuesThePausedApplication) {
    QTemporaryDir dir;
    ChildProcesses children;
    const pid_t first = children.spawnSleeper();
    const pid_t second = children.spawnSleeper();
    ASSERT_GT(first, 0);
    ASSERT_GT(second, 0);

    QProcess holder;
    holder.start(SORV_PAUSE_HOLDER, {dir.filePath("data"), dir.filePath("settings.ini"),
                                     QString::number(first), QString::number(second)});
    ASSERT_TRUE(holder.waitForReadyRead(10'000)) << holder.readAllStandardError().toStdString();
    ASSERT_EQ(holder.readAllStandardOutput().trimmed(), "paused");
    // A stop takes effect once the target is next scheduled, which a loaded machine may delay.
    EXPECT_TRUE(waitUntilStopped(first));
    EXPECT_TRUE(waitUntilStopped(second));
    const QString pidsFile = dir.filePath("data/paused.pids");
    EXPECT_TRUE(QFile::exists(pidsFile));

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(5'000));

    EXPECT_TRUE(waitUntilNotStopped(first));
    EXPECT_TRUE(waitUntilNotStopped(second));
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(pidsFile); }, 5'000));
}
