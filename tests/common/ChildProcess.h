#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace sorv::testing {

// The fields of /proc/PID/stat after the command name; field 3 (the state) comes first.
inline std::optional<std::vector<std::string>> procStatFields(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) {
        return std::nullopt;
    }
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) {
        return std::nullopt;
    }
    std::istringstream rest(line.substr(close + 1));
    std::vector<std::string> fields;
    for (std::string field; rest >> field;) {
        fields.push_back(field);
    }
    return fields;
}

// The one-letter state of a process ('T' while stopped), or 0 when it is gone.
inline char processState(pid_t pid) {
    const auto fields = procStatFields(pid);
    return fields && !fields->empty() ? (*fields)[0][0] : '\0';
}

inline bool processExists(pid_t pid) {
    return ::access(("/proc/" + std::to_string(pid)).c_str(), F_OK) == 0;
}

// Polls until the condition holds or the deadline passes; the deadline is generous, it measures nothing.
inline bool waitUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds deadline = std::chrono::seconds(15)) {
    const auto end = std::chrono::steady_clock::now() + deadline;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

// A real child process (by default "sleep 300") that is continued, killed and reaped however the test ends.
class ChildProcess {
public:
    explicit ChildProcess(std::vector<std::string> command = {"/bin/sleep", "300"}) {
        std::vector<char*> argv;
        for (auto& word : command) {
            argv.push_back(word.data());
        }
        argv.push_back(nullptr);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none;
        sigemptyset(&none);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
        if (posix_spawn(&pid_, argv[0], nullptr, &attributes, argv.data(), environ) != 0) {
            pid_ = -1;
        }
        posix_spawnattr_destroy(&attributes);
    }
    ~ChildProcess() { end(); }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const { return pid_; }
    bool started() const { return pid_ > 0; }

    // Stops it and waits until /proc shows it stopped.
    bool stop() {
        return started() && ::kill(pid_, SIGSTOP) == 0 && waitUntil([this] { return state() == 'T'; });
    }
    char state() const { return started() ? processState(pid_) : '\0'; }
    bool isStopped() const { return state() == 'T'; }

    // Kills and reaps it; afterwards its pid is free.
    void end() {
        if (pid_ > 0) {
            ::kill(pid_, SIGCONT);
            ::kill(pid_, SIGKILL);
            int status = 0;
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
};

} // namespace sorv::testing
