#include "common/ChildProcesses.h"

#include "platform/linux/CleanChild.h"

#include <QTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace sorv::test {

std::optional<char> processState(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    // The command name in parentheses may hold anything; the state follows its last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos || close + 2 >= line.size()) {
        return std::nullopt;
    }
    return line[close + 2];
}

bool processExists(pid_t pid) {
    return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

bool isStopped(pid_t pid) {
    return processState(pid) == 'T';
}

bool isAlive(pid_t pid) {
    const auto state = processState(pid);
    return state && *state != 'Z' && *state != 'X';
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds deadline) {
    return QTest::qWaitFor(condition, static_cast<int>(deadline.count()));
}

bool waitUntilStopped(pid_t pid) {
    return waitUntil([pid] { return isStopped(pid); });
}

bool waitUntilNotStopped(pid_t pid) {
    return waitUntil([pid] { return !isStopped(pid); });
}

bool copyProgram(const std::string& program, const std::string& path) {
    std::error_code error;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
    return std::filesystem::copy_file(program, path, error) && !error;
}

ChildProcesses::~ChildProcesses() {
    for (const pid_t pid : owned_) {
        int status = 0;
        // Only a child that is still ours and has not been reaped may be signalled: a reaped pid may
        // already name another process.
        if (::waitpid(pid, &status, WNOHANG) == 0) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
        }
    }
}

pid_t ChildProcesses::spawn(std::vector<std::string> command) {
    if (command.empty()) {
        return 0;
    }
    const std::string program = command.front();
    const auto pid = platform::spawnCleanChild(program, command);
    if (!pid) {
        return 0;
    }
    owned_.insert(*pid);
    return *pid;
}

pid_t ChildProcesses::spawnSleeper(const std::string& program) {
    return spawn({program, "1000"});
}

pid_t ChildProcesses::spawnSpinner(const std::string& shell) {
    return spawn({shell, "-c", "while :; do :; done"});
}

pid_t ChildProcesses::spawnStopped() {
    const pid_t pid = spawnSleeper();
    if (pid == 0 || !stop(pid)) {
        end(pid);
        return 0;
    }
    return pid;
}

void ChildProcesses::adopt(std::optional<pid_t> pid) {
    if (pid && *pid > 0) {
        owned_.insert(*pid);
    }
}

bool ChildProcesses::stop(pid_t pid) {
    return owned_.contains(pid) && ::kill(pid, SIGSTOP) == 0 && waitUntilStopped(pid);
}

void ChildProcesses::end(pid_t pid) {
    if (owned_.erase(pid) == 0) {
        return;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGCONT);
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
    }
}

bool ChildProcesses::reap(pid_t pid) {
    if (!owned_.contains(pid)) {
        return true;
    }
    int status = 0;
    if (::waitpid(pid, &status, WNOHANG) == pid) {
        owned_.erase(pid);
        return true;
    }
    return false;
}

bool ChildProcesses::waitForExit(pid_t pid) {
    return waitUntil([this, pid] { return reap(pid); });
}

bool ChildProcesses::waitUntilZombie(pid_t pid) const {
    siginfo_t info{};
    return owned_.contains(pid) && ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) == 0;
}

bool ChildProcesses::wasContinued(pid_t pid) {
    int status = 0;
    if (!owned_.contains(pid) || ::waitpid(pid, &status, WCONTINUED | WNOHANG) != pid) {
        return false;
    }
    if (!WIFCONTINUED(status)) {
        owned_.erase(pid); // it ended, and is reaped now
        return false;
    }
    return true;
}

} // namespace sorv::test
