/*
 * Launches a program in a throwaway environment and measures the CPU time it uses while idle. The
 * child gets a copy of this process's variables with the folder and display ones replaced, time to
 * settle, and then two readings of its CPU ticks around a sleep. The child is ended and reaped
 * before the readings are judged, so a failed measurement leaves no process behind, and the
 * temporary home outlives it.
 */
#include "IdleCost.h"

#include "platform/linux/CleanChild.h"
#include "platform/linux/ProcFiles.h"

#include <QTemporaryDir>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>
#include <vector>

extern char** environ;

namespace sorv::bench {

namespace {

// utime + stime of the whole thread group, in clock ticks: field 14 and 15 of stat.
std::optional<std::uint64_t> cpuTicks(pid_t pid) {
    char buffer[1024];
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const auto text = platform::procfiles::readOnce(path.c_str(), buffer, sizeof buffer);
    const auto fields = text ? platform::procfiles::parseStat(*text) : std::nullopt;
    // A process that has died but is not yet reaped still has a stat entry, so state Z has to
    // count as gone.
    if (!fields || fields->state == 'Z') {
        return std::nullopt;
    }
    return fields->userTicks + fields->systemTicks;
}

std::size_t processCount() {
    std::size_t count = 0;
    if (DIR* const folder = ::opendir("/proc")) {
        while (const dirent* entry = ::readdir(folder)) {
            // Process folders in /proc are named by their pid, so a leading digit tells them from
            // the other entries.
            count += entry->d_name[0] >= '1' && entry->d_name[0] <= '9' ? 1 : 0;
        }
        ::closedir(folder);
    }
    return count;
}

// Polls up to 100 times, 100 ms apart, so about 10 s. An error other than an interruption means
// there is no child left to wait for and counts as done; false means it still runs.
bool reap(pid_t pid) {
    for (int i = 0; i < 100; ++i) {
        const pid_t done = ::waitpid(pid, nullptr, WNOHANG);
        if (done == pid || (done < 0 && errno != EINTR)) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

} // namespace

std::optional<IdleCost> measureIdleCost(const std::string& program, double seconds) {
    QTemporaryDir home;
    if (!home.isValid()) {
        return std::nullopt;
    }
    std::vector<std::string> variables;
    const std::string homePath = home.path().toStdString();
    const auto isReplaced = [](const std::string& entry) {
        for (const char* name :
             {"HOME=", "XDG_CONFIG_HOME=", "XDG_DATA_HOME=", "XDG_CACHE_HOME=", "XDG_STATE_HOME=",
              "XDG_RUNTIME_DIR=", "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY="}) {
            // The names include "=" so that only the exact variable matches. The old entries must
            // go, because with duplicates a lookup would usually find the first one.
            if (entry.rfind(name, 0) == 0) {
                return true;
            }
        }
        return false;
    };
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!isReplaced(*variable)) {
            variables.emplace_back(*variable);
        }
    }
    variables.push_back("HOME=" + homePath);
    variables.push_back("XDG_CONFIG_HOME=" + homePath + "/config");
    variables.push_back("XDG_DATA_HOME=" + homePath + "/data");
    variables.push_back("XDG_CACHE_HOME=" + homePath + "/cache");
    variables.push_back("XDG_STATE_HOME=" + homePath + "/state");
    // A private runtime folder of its own, so that a Sorv the user runs does not take this launch as its
    // second one.
    variables.push_back("XDG_RUNTIME_DIR=" + homePath);
    variables.push_back("QT_QPA_PLATFORM=offscreen");
    // These pointers lead into the strings of `variables`, which must not change from here until
    // the child has started.
    std::vector<char*> envp;
    for (std::string& entry : variables) {
        envp.push_back(entry.data());
    }
    envp.push_back(nullptr);
    // Started as Sorv starts its own children: with the open-file limit this benchmark started with, and
    // none of its signal mask, which Sorv's termination signals would not get through.
    const auto started = platform::spawnCleanChild(program, {program}, envp.data());
    if (!started) {
        return std::nullopt;
    }
    const pid_t pid = *started;

    // Keeps the work of starting up out of the measured span.
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const auto before = cpuTicks(pid);
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
    const auto after = cpuTicks(pid);
    // The time really passed is used, since a sleep may last longer than asked.
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    IdleCost cost;
    // Has to come before the signal, to count while the program is still there.
    cost.processes = processCount();
    ::kill(pid, SIGTERM);
    if (!reap(pid)) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    // Either reading is missing when the program died while settling or during the measurement.
    if (!before || !after) {
        return std::nullopt;
    }
    const double msPerTick = 1000.0 / static_cast<double>(::sysconf(_SC_CLK_TCK));
    cost.seconds = elapsed;
    cost.cpuMs = static_cast<double>(*after - *before) * msPerTick;
    // At 100 ticks per second a tick is 10 ms, so 18 ticks over 60 s are 180 ms, or 0.3 % of a
    // core. Several busy threads can take this above 100.
    cost.percentOfCore = cost.cpuMs / (elapsed * 1000.0) * 100.0;
    return cost;
}

} // namespace sorv::bench
