#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace sorv::test {

// Real child processes for a test. Whatever a test leaves running is continued, killed and reaped
// when this goes out of scope, also after a failed assertion.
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

    // Starts `program` (an absolute path) with the arguments; 0 when it could not be started.
    pid_t spawn(const std::string& program, std::vector<std::string> arguments = {"1000"}) {
        std::vector<char*> argv;
        std::string zeroth = program;
        argv.push_back(zeroth.data());
        for (auto& argument : arguments) {
            argv.push_back(argument.data());
        }
        argv.push_back(nullptr);
        pid_t pid = 0;
        if (::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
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

    // Spins the event loop until the child has exited and is reaped.
    bool waitForExit(pid_t pid, int timeoutMs = 10'000);

    // Spins the event loop until the child's state letter matches (or no longer matches).
    static bool waitForState(pid_t pid, char state, bool equal = true, int timeoutMs = 10'000);

    // The state letter of /proc/PID/stat: 'T' stopped, 'S' sleeping, 'Z' zombie; nothing when gone.
    static std::optional<char> state(pid_t pid) {
        const auto fields = statFields(pid);
        if (fields.empty()) {
            return std::nullopt;
        }
        return fields[0].empty() ? std::nullopt : std::optional(fields[0][0]);
    }

    // The fields of /proc/PID/stat after the name, from field 3 (the state) on.
    static std::vector<std::string> statFields(pid_t pid) {
        std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = text.rfind(')');
        if (close == std::string::npos) {
            return {};
        }
        std::istringstream rest(text.substr(close + 1));
        std::vector<std::string> fields;
        for (std::string field; rest >> field;) {
            fields.push_back(field);
        }
        return fields;
    }

private:
    std::set<pid_t> running_;
};

} // namespace sorv::test
