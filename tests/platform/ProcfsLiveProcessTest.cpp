// The process table against the machine's own procfs and processes started here.
#include "platform/linux/ProcfsProcessTable.h"

#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

extern char** environ;

using sorv::platform::ProcfsProcessTable;

namespace {

// A child process that is killed and reaped when the test leaves, however it leaves.
class Child {
public:
    explicit Child(std::vector<std::string> argv) {
        std::vector<char*> args;
        for (std::string& arg : argv) {
            args.push_back(arg.data());
        }
        args.push_back(nullptr);
        if (::posix_spawn(&pid_, args[0], nullptr, nullptr, args.data(), environ) != 0) {
            pid_ = -1;
        }
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0 && !reaped_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    pid_t pid() const { return pid_; }

    // Blocks until the child has exited, leaving it a zombie.
    bool waitUntilZombie() const {
        siginfo_t info{};
        return ::waitid(P_PID, static_cast<id_t>(pid_), &info, WEXITED | WNOWAIT) == 0;
    }
    void reap() {
        ::waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    void killAndReap() {
        ::kill(pid_, SIGKILL);
        reap();
    }

private:
    pid_t pid_ = -1;
    bool reaped_ = false;
};

// Polls until the condition holds or a generous deadline passes; returns whether it held.
template <class Condition> bool eventually(Condition condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        QThread::msleep(10);
    }
    return true;
}

} // namespace

TEST(ProcfsLiveProcess, ASpinningChildAccumulatesCpuTime) {
    const ProcfsProcessTable table;
    Child spinner({"/bin/sh", "-c", "while :; do :; done"});
    ASSERT_GT(spinner.pid(), 0);
    const auto first = table.usage(spinner.pid());
    ASSERT_TRUE(first);
    EXPECT_TRUE(eventually([&] {
        const auto later = table.usage(spinner.pid());
        return later && later->cpuTime > first->cpuTime;
    }));
    EXPECT_EQ(table.startTime(spinner.pid()), first->startTime);
}

TEST(ProcfsLiveProcess, ASleepingChildStaysNearZero) {
    const ProcfsProcessTable table;
    Child sleeper({"/bin/sleep", "1000"});
    ASSERT_GT(sleeper.pid(), 0);
    QThread::msleep(200);
    const auto usage = table.usage(sleeper.pid());
    ASSERT_TRUE(usage);
    EXPECT_LT(usage->cpuTime, 0.5);
    EXPECT_GT(usage->footprint, 0u);
}

TEST(ProcfsLiveProcess, AnEndedChildGivesNoUsageWhetherReapedOrNot) {
    const ProcfsProcessTable table;
    Child child({"/bin/true"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(child.waitUntilZombie());
    EXPECT_FALSE(table.usage(child.pid()));
    EXPECT_FALSE(table.startTime(child.pid()));
    child.reap();
    EXPECT_FALSE(table.usage(child.pid()));
    EXPECT_FALSE(table.startTime(child.pid()));
    EXPECT_FALSE(table.executablePath(child.pid()));
    EXPECT_FALSE(table.name(child.pid()));
    EXPECT_FALSE(table.parentPID(child.pid()));
}

TEST(ProcfsLiveProcess, StartTimeStaysForOneProcessAndChangesForTheNext) {
    const ProcfsProcessTable table;
    std::optional<std::uint64_t> first;
    {
        Child sleeper({"/bin/sleep", "1000"});
        first = table.startTime(sleeper.pid());
        ASSERT_TRUE(first);
        EXPECT_EQ(table.usage(sleeper.pid())->startTime, *first);
        EXPECT_EQ(table.startTime(sleeper.pid()), first);
        EXPECT_EQ(ProcfsProcessTable().startTime(sleeper.pid()), first);
    }
    // The start time counts clock ticks: the next process must start at least one tick later.
    QThread::msleep(50);
    Child next({"/bin/sleep", "1000"});
    const auto second = table.startTime(next.pid());
    ASSERT_TRUE(second);
    EXPECT_GT(*second, *first);
}

TEST(ProcfsLiveProcess, ProgramsWithSpacesAndParenthesesInTheirNames) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const ProcfsProcessTable table;
    for (const std::string file : {"a (b) c", ") x (", "a long name (with) parens"}) {
        SCOPED_TRACE(file);
        const QString path = folder.filePath(QString::fromStdString(file));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
        Child child({path.toStdString(), "1000"});
        ASSERT_GT(child.pid(), 0);
        const auto usage = table.usage(child.pid());
        ASSERT_TRUE(usage);
        EXPECT_EQ(table.startTime(child.pid()), usage->startTime);
        EXPECT_EQ(table.parentPID(child.pid()), ::getpid());
        EXPECT_EQ(table.name(child.pid()), file);
        EXPECT_EQ(table.executablePath(child.pid()), path.toStdString());
        const auto pids = table.runningPIDs();
        EXPECT_NE(std::find(pids.begin(), pids.end(), child.pid()), pids.end());
    }
}

TEST(ProcfsLiveProcess, ADeletedExecutableKeepsItsPath) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath(QStringLiteral("vanishing"));
    ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), path));
    Child child({path.toStdString(), "1000"});
    ASSERT_GT(child.pid(), 0);
    ASSERT_TRUE(QFile::remove(path));
    const ProcfsProcessTable table;
    EXPECT_EQ(table.executablePath(child.pid()), path.toStdString());
    EXPECT_EQ(table.name(child.pid()), "vanishing");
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
