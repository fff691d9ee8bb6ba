#include "app/Relaunch.h"
#include "app/TerminationSignals.h"
#include "common/ChildProcesses.h"
#include "monitor/PauseWatchdog.h"
#include "platform/linux/CleanChild.h"
#include "platform/linux/CleanChildLauncher.h"
#include "platform/linux/DesktopApplications.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace sorv {
namespace {

using test::ChildProcesses;
using test::waitUntil;

const std::string bareChild = SORV_BARE_CHILD;

std::string procFile(pid_t pid, const std::string& name) {
    return "/proc/" + std::to_string(pid) + "/" + name;
}

// A signal set line of /proc/PID/status ("SigBlk", "SigIgn"), as a number; all ones when missing.
std::uint64_t signalSet(pid_t pid, const std::string& name) {
    std::ifstream in(procFile(pid, "status"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind(name + ":", 0) == 0) {
            return std::stoull(line.substr(name.size() + 1), nullptr, 16);
        }
    }
    return ~std::uint64_t{0};
}

// The signals between 31 and SIGRTMIN belong to the C library, which keeps programs from changing them
// (GNU make, for one, starts its commands with them ignored): no launch can reset them.
std::uint64_t ownSignals(std::uint64_t set) {
    for (int signal = 32; signal < SIGRTMIN; ++signal) {
        set &= ~(std::uint64_t{1} << (signal - 1));
    }
    return set;
}

std::map<int, std::string> descriptors(pid_t pid) {
    std::map<int, std::string> found;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(procFile(pid, "fd"), error)) {
        std::error_code unreadable;
        found[std::stoi(entry.path().filename().string())] =
            std::filesystem::read_symlink(entry.path(), unreadable).string();
    }
    return found;
}

// The soft limit in the "Max open files" line of /proc/PID/limits.
std::string openFileLimit(pid_t pid) {
    std::ifstream in(procFile(pid, "limits"));
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("Max open files", 0) == 0) {
            std::istringstream fields(line.substr(std::string_view("Max open files").size()));
            std::string soft;
            fields >> soft;
            return soft;
        }
    }
    return {};
}

std::string readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// What Sorv holds when it starts a child: its termination signals blocked, a signal ignored (as the
// D-Bus library ignores SIGPIPE), a descriptor that is not closed on exec, and an open-file limit
// raised above the one it started with.
class CleanChildren : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        ASSERT_GT(limit.rlim_max, 64u) << "the hard limit leaves no room for a raise";
        startingLimit = std::min<rlim_t>(limit.rlim_max / 2, 1000);
        limit.rlim_cur = startingLimit;
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
        platform::raiseOpenFileLimit();
        // A desktop launch forks twice; the child it leaves comes to this process, which can then reap it.
        ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    }

    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        rlimit limit{};
        ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
        ASSERT_EQ(limit.rlim_cur, limit.rlim_max);
        ASSERT_EQ(platform::childOpenFileLimit(), startingLimit);

        ASSERT_EQ(pthread_sigmask(SIG_SETMASK, nullptr, &previousMask), 0);
        TerminationSignals::block();
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        ASSERT_EQ(::sigaction(SIGPIPE, &ignore, &previousPipeAction), 0);
        leaked = ::open(dir.filePath("leaked").toLocal8Bit().constData(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(leaked, 0);
    }

    void TearDown() override {
        ::close(leaked);
        ::sigaction(SIGPIPE, &previousPipeAction, nullptr);
        pthread_sigmask(SIG_SETMASK, &previousMask, nullptr);
    }

    static inline rlim_t startingLimit = 0;
    ChildProcesses children;
    QTemporaryDir dir;
    sigset_t previousMask{};
    struct sigaction previousPipeAction {};
    int leaked = -1;
};

struct LaunchPath {
    const char* name;
    // Starts the bare child the way that path starts a program; its pid, or 0.
    std::function<pid_t(ChildProcesses&, QTemporaryDir&)> launch;
};

TEST_F(CleanChildren, EveryLaunchPathStartsAChildWithNothingOfSorvsButItsEnvironment) {
    // The watchdogs live as long as the test, so that they are stopped and reaped before it ends.
    std::vector<std::unique_ptr<PauseWatchdog>> watchdogs;
    const LaunchPath paths[] = {
        {"relaunch",
         [](ChildProcesses&, QTemporaryDir&) { return relaunchExecutable(bareChild).value_or(0); }},
        {"desktop launch",
         [](ChildProcesses&, QTemporaryDir& folder) -> pid_t {
             const QString entry = folder.filePath("applications/bare.desktop");
             const QString pidFile = folder.filePath("pid");
             std::filesystem::create_directories(folder.filePath("applications").toStdString());
             QFile file(entry);
             if (!file.open(QIODevice::WriteOnly)) {
                 return 0;
             }
             file.write(("[Desktop Entry]\nType=Application\nName=Bare\nExec=" + bareChild + " --pid-file " +
                         pidFile.toStdString() + "\n")
                            .c_str());
             file.close();
             platform::DesktopApplications applications("/proc", {folder.path().toStdString()});
             if (!applications.open(entry.toStdString()) ||
                 !waitUntil([&] { return !readText(pidFile).empty(); })) {
                 return 0;
             }
             return static_cast<pid_t>(std::stol(readText(pidFile)));
         }},
        {"shell watchdog",
         [&watchdogs](ChildProcesses& children, QTemporaryDir& folder) -> pid_t {
             const pid_t sorv = children.spawnSleeper();
             watchdogs.push_back(std::make_unique<PauseWatchdog>(
                 folder.path().toStdString(), std::make_shared<platform::CleanChildLauncher>(), sorv,
                 bareChild));
             watchdogs.back()->sync({sorv});
             return watchdogs.back()->processID().value_or(0);
         }},
    };
    for (const LaunchPath& path : paths) {
        SCOPED_TRACE(path.name);
        QTemporaryDir folder;
        const pid_t pid = path.launch(children, folder);
        ASSERT_GT(pid, 0);
        children.adopt(pid);
        // Read once the bare child has settled, not while the launch or the loader still prepare it.
        ASSERT_TRUE(waitUntil(
            [&] { return readText(QString::fromStdString(procFile(pid, "comm"))) == "bare-ready\n"; }));

        EXPECT_EQ(ownSignals(signalSet(pid, "SigBlk")), 0u);
        EXPECT_EQ(ownSignals(signalSet(pid, "SigIgn")), 0u);
        EXPECT_EQ(::getsid(pid), pid);
        const std::map<int, std::string> expected = {{0, "/dev/null"}, {1, "/dev/null"}, {2, "/dev/null"}};
        EXPECT_EQ(descriptors(pid), expected);
        EXPECT_EQ(openFileLimit(pid), std::to_string(startingLimit));
    }
}

} // namespace
} // namespace sorv
