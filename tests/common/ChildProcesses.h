#pragma once

#include "common/ChildProcess.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorv::test {

// Real child processes for a test, which the test may see exit and reap itself. Whatever is left
// running is continued, killed and reaped when this goes out of scope, also after a failed assertion.
class ChildProcesses {
public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;
    ~ChildProcesses() {
        for (const pid_t pid : running_) {
            ::kill(pid, SIGCONT);
            ::kill(pid, SIGKILL);
            int status = 0;
            ::waitpid(pid, &status, 0);
        }
    }

    // Starts `program` (an absolute path) with the arguments and an empty signal mask; 0 on failure.
    pid_t spawn(const std::string& program, std::vector<std::string> arguments = {"1000"}) {
        std::string zeroth = program;
        std::vector<char*> argv{zeroth.data()};
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        pid_t pid = 0;
        const int error = ::posix_spawn(&pid, program.c_str(), nullptr, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        if (error != 0) {
            return 0;
        }
        running_.insert(pid);
        return pid;
    }

    // Reaps the child when it has exited; true once it is reaped.
    bool reap(pid_t pid) {
        if (!running_.contains(pid)) {
            return true;
        }
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            running_.erase(pid);
            return true;
        }
        return false;
    }

    // Spin the event loop until the child has exited and is reaped, or until its state letter
    // ('T' stopped, 'Z' zombie) is, or is no longer, the one given. The deadlines measure nothing.
    bool waitForExit(pid_t pid, int timeoutMs = 10'000);
    static bool waitForState(pid_t pid, char state, bool equal = true, int timeoutMs = 10'000);

    // The state letter; nothing when the process is gone.
    static std::optional<char> state(pid_t pid) {
        const char letter = testing::processState(pid);
        return letter == '\0' ? std::nullopt : std::optional(letter);
    }

private:
    std::set<pid_t> running_;
};

} // namespace sorv::test
