// The process table against the machine's own procfs and processes started here.
#include "platform/linux/ProcfsProcessTable.h"

#include "common/ChildProcesses.h"
#include "common/ScopeExit.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>

using sorv::platform::ProcfsProcessTable;
using sorv::test::ChildProcesses;
using sorv::test::ScopeExit;
using sorv::test::waitUntil;

namespace {

// How many of this test's open descriptors lead into the procfs folder of pid; only those a launched
// program would inherit when asked.
int openFilesOf(pid_t pid, bool inheritedOnly = false) {
    const std::string folder = "/proc/" + std::to_string(pid) + "/";
    int count = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        const auto target = std::filesystem::read_symlink(entry.path(), error);
        if (error || !target.string().starts_with(folder)) {
            continue;
        }
        const int fd = std::stoi(entry.path().filename().string());
        count += !inheritedOnly || (::fcntl(fd, F_GETFD) & FD_CLOEXEC) == 0 ? 1 : 0;
    }
    return count;
}

} // namespace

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
        // Listed, it is read through its kept files.
        ASSERT_TRUE(table.usage(child));
        EXPECT_GT(openFilesOf(child), 0);
        EXPECT_EQ(table.name(child), file);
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

// A listed process is read through files kept open for its life: the readings move on with it, answer
// nothing once it has ended, and its files are closed by the next listing.
TEST(ProcfsLiveProcess, AListedProcessIsReadThroughFilesKeptUntilItLeavesTheListing) {
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t spinner = children.spawnSpinner();
    ASSERT_GT(spinner, 0);
    table.runningPIDs();
    EXPECT_EQ(openFilesOf(spinner), 1); // the stat the listing read
    const auto first = table.usage(spinner);
    ASSERT_TRUE(first);
    EXPECT_GT(openFilesOf(spinner), 1);
    EXPECT_EQ(openFilesOf(spinner, true), 0);
    EXPECT_TRUE(waitUntil(
        [&] {
            const auto later = table.usage(spinner);
            return later && later->cpuTime > first->cpuTime && later->startTime == first->startTime;
        },
        std::chrono::seconds(30)));

    ASSERT_EQ(::kill(spinner, SIGKILL), 0);
    ASSERT_TRUE(children.waitUntilZombie(spinner));
    EXPECT_FALSE(table.usage(spinner));
    ASSERT_TRUE(children.reap(spinner));
    EXPECT_FALSE(table.usage(spinner));
    table.runningPIDs();
    EXPECT_EQ(openFilesOf(spinner), 0);
}

// When a new process takes the pid of a listed one, its readings are its own, before the next listing
// as after it.
TEST(ProcfsLiveProcess, AReusedPidIsReadAsTheNewProcess) {
    std::ofstream lastPid("/proc/sys/kernel/ns_last_pid");
    if (::geteuid() != 0 || !lastPid) {
        GTEST_SKIP() << "handing out a chosen pid needs root";
    }
    const ProcfsProcessTable table;
    ChildProcesses children;
    // Other processes of the machine may take the pid first; then try again.
    for (int attempt = 0; attempt < 50; ++attempt) {
        const pid_t old = children.spawnSleeper();
        ASSERT_GT(old, 0);
        table.runningPIDs();
        const auto before = table.usage(old);
        ASSERT_TRUE(before);
        children.end(old);
        // Start times count clock ticks: the next process must start at least one tick later.
        QThread::msleep(30);
        lastPid << old - 1 << std::flush;
        const pid_t next = children.spawnSleeper();
        if (next != old) {
            children.end(next);
            continue;
        }
        const auto unlisted = table.usage(old);
        ASSERT_TRUE(unlisted);
        EXPECT_NE(unlisted->startTime, before->startTime);
        EXPECT_EQ(table.startTime(old), unlisted->startTime);
        table.runningPIDs();
        const auto listed = table.usage(old);
        ASSERT_TRUE(listed);
        EXPECT_EQ(listed->startTime, unlisted->startTime);
        return;
    }
    GTEST_SKIP() << "the pid went to another process at every attempt";
}

// A descriptor limit lowered while running takes the kept files back at the next listing; the readings
// go on by path.
TEST(ProcfsLiveProcess, ALoweredDescriptorLimitClosesTheKeptFiles) {
    rlimit before{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &before), 0);
    const auto openNow = std::distance(std::filesystem::directory_iterator("/proc/self/fd"),
                                       std::filesystem::directory_iterator());
    if (before.rlim_cur < 1024 || openNow > 128) {
        GTEST_SKIP() << "no room to lower the descriptor limit";
    }
    const ProcfsProcessTable table;
    ChildProcesses children;
    const pid_t sleeper = children.spawnSleeper();
    ASSERT_GT(sleeper, 0);
    table.runningPIDs();
    ASSERT_TRUE(table.usage(sleeper));
    ASSERT_GT(openFilesOf(sleeper), 0);

    rlimit lowered = before;
    lowered.rlim_cur = 256; // all of it left to the rest of the program
    ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    const ScopeExit restore([&] { ::setrlimit(RLIMIT_NOFILE, &before); });
    table.runningPIDs();
    EXPECT_EQ(openFilesOf(sleeper), 0);
    EXPECT_TRUE(table.usage(sleeper));
    EXPECT_EQ(openFilesOf(sleeper), 0);
}
