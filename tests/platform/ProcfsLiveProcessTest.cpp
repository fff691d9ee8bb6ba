// The process table against the machine's own procfs and processes started here.
#include "platform/linux/ProcfsProcessTable.h"

#include "common/ChildProcesses.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>

using sorv::platform::ProcfsProcessTable;
using sorv::test::ChildProcesses;
using sorv::test::waitUntil;

TEST(ProcfsLiveProcess, ASpinningChildAccumulatesCpuTime) {
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t spinner = children.spawnSpinner();
    ASSERT_GT(spinner, 0);
    const auto first = table.usage(spinner);
    ASSERT_TRUE(first);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto later = table.usage(spinner);
            return later && later->cpuTime > first->cpuTime;
        },
        std::chrono::seconds(30)));
    EXPECT_EQ(table.startTime(spinner), first->startTime);
}

TEST(ProcfsLiveProcess, ASleepingChildStaysNearZero) {
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t sleeper = children.spawnSleeper();
    ASSERT_GT(sleeper, 0);
    QThread::msleep(200);
    const auto usage = table.usage(sleeper);
    ASSERT_TRUE(usage);
    EXPECT_LT(usage->cpuTime, 0.5);
    EXPECT_GT(usage->footprint, 0u);
}

TEST(ProcfsLiveProcess, AnEndedChildGivesNoUsageWhetherReapedOrNot) {
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t child = children.spawn({"/bin/true"});
    ASSERT_GT(child, 0);
    ASSERT_TRUE(children.waitUntilZombie(child));
    EXPECT_FALSE(table.usage(child));
    EXPECT_FALSE(table.startTime(child));
    ASSERT_TRUE(children.reap(child));
    EXPECT_FALSE(table.usage(child));
    EXPECT_FALSE(table.startTime(child));
    EXPECT_FALSE(table.executablePath(child));
    EXPECT_FALSE(table.name(child));
    EXPECT_FALSE(table.parentPID(child));
}

TEST(ProcfsLiveProcess, StartTimeStaysForOneProcessAndChangesForTheNext) {
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t sleeper = children.spawnSleeper();
    const auto first = table.startTime(sleeper);
    ASSERT_TRUE(first);
    EXPECT_EQ(table.usage(sleeper)->startTime, *first);
    EXPECT_EQ(table.startTime(sleeper), first);
    EXPECT_EQ(ProcfsProcessTable().startTime(sleeper), first);
    children.end(sleeper);
    // The start time counts clock ticks: the next process must start at least one tick later.
    QThread::msleep(50);
    const pid_t next = children.spawnSleeper();
    const auto second = table.startTime(next);
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
}

TEST(ProcfsLiveProcess, ProgramsWithSpacesAndParenthesesInTheirNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProcfsProcessTable table;
    ChildProcesses children;
    for (const std::string file : {"a (b) c", ") x (", "a long name (with) parens"}) {
        SCOPED_TRACE(file);
        const std::string path = folder.filePath(QString::fromStdString(file)).toStdString();
        ASSERT_TRUE(sorv::test::copyProgram("/bin/sleep", path));
        const pid_t child = children.spawnSleeper(path);
        ASSERT_GT(child, 0);
        const auto usage = table.usage(child);
        ASSERT_TRUE(usage);
        EXPECT_EQ(table.startTime(child), usage->startTime);
        EXPECT_EQ(table.parentPID(child), ::getpid());
        EXPECT_EQ(table.name(child), file);
        EXPECT_EQ(table.executablePath(child), path);
        const auto pids = table.runningPIDs();
        EXPECT_NE(std::find(pids.begin(), pids.end(), child), pids.end());
    }
}

TEST(ProcfsLiveProcess, ADeletedExecutableKeepsItsPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string path = folder.filePath(QStringLiteral("vanishing")).toStdString();
    ASSERT_TRUE(sorv::test::copyProgram("/bin/sleep", path));
    ChildProcesses children;
    const pid_t child = children.spawnSleeper(path);
    ASSERT_GT(child, 0);
    ASSERT_TRUE(QFile::remove(QString::fromStdString(path)));
    const ProcfsProcessTable table;
    EXPECT_EQ(table.executablePath(child), path);
    EXPECT_EQ(table.name(child), "vanishing");
}

TEST(ProcfsLiveProcess, OwnProcessIsListedAndMeasured) {
    const ProcfsProcessTable table;
    const auto pids = table.runningPIDs();
    EXPECT_NE(std::find(pids.begin(), pids.end(), ::getpid()), pids.end());
    EXPECT_TRUE(std::all_of(pids.begin(), pids.end(), [](pid_t pid) { return pid > 0; }));
    const auto usage = table.usage(::getpid());
    ASSERT_TRUE(usage);
    EXPECT_GT(usage->footprint, 0u);
    EXPECT_EQ(table.parentPID(::getpid()), ::getppid());
}
