#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorv::test {

// The one-letter state of a process in /proc ('T' stopped, 'Z' ended but not reaped); nothing once gone.
std::optional<char> processState(pid_t pid);
bool processExists(pid_t pid);
bool isStopped(pid_t pid);
// Exists and has not ended.
bool isAlive(pid_t pid);

// Spins the event loop until the condition holds; false once the deadline passes. The deadline is
// generous: it measures nothing.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds deadline = std::chrono::seconds(15));
bool waitUntilStopped(pid_t pid);
// Continued, or gone.
bool waitUntilNotStopped(pid_t pid);

// Copies a program to `path`, making the folders on the way, so that a child runs under a chosen name.
bool copyProgram(const std::string& program, const std::string& path);

// Real child processes of a test, started as Sorv starts its children (platform/linux/CleanChild.h). Whatever
// is still running when this goes out of scope is continued, killed and reaped, also after a failed
// assertion.
class ChildProcesses {
public:
    ChildProcesses() = default;
    ChildProcesses(const ChildProcesses&) = delete;
    ChildProcesses& operator=(const ChildProcesses&) = delete;
    ~ChildProcesses();

    // Starts command[0] (an absolute path) with the rest as arguments; 0 on failure.
    pid_t spawn(std::vector<std::string> command);
    // `program 1000`: by default a sleep that outlasts any test.
    pid_t spawnSleeper(const std::string& program = "/bin/sleep");
    // A shell that keeps one core busy.
    pid_t spawnSpinner(const std::string& shell = "/bin/sh");
    // A sleeper that /proc already shows stopped; 0 on failure.
    pid_t spawnStopped();
    // A child the code under test started, which must not outlive the test either.
    void adopt(std::optional<pid_t> pid);

    // Stops the child and waits until /proc shows it stopped.
    bool stop(pid_t pid);
    // Kills and reaps the child now; afterwards its pid is free.
    void end(pid_t pid);
    // Reaps the child if it has ended; true once it is reaped (or was never ours).
    bool reap(pid_t pid);
    // Spins the event loop until the child has ended and is reaped.
    bool waitForExit(pid_t pid);
    // Blocks until the child has ended, leaving it unreaped.
    bool waitUntilZombie(pid_t pid) const;
    // Whether the child has been continued since it last stopped.
    bool wasContinued(pid_t pid);

private:
    std::set<pid_t> owned_;
};

} // namespace sorv::test
