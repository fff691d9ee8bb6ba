#pragma once

#include "platform/ProcessLauncher.h"

#include <sys/types.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

// A small shell process that outlives Sorv: once the watched process (Sorv itself) is gone, or has ended
// and waits unreaped as a zombie, it continues every pid listed in "paused.pids" and deletes the file.
// Only the main thread uses it.
//
// Destroying the object leaves a running watchdog running on purpose: Sorv continues its stopped
// processes itself on a normal quit (and stops the watchdog through an empty sync); whenever it ends
// without doing so, the watchdog is what continues them.
class PauseWatchdog {
public:
    // Sends a signal like kill(2); tests observe what would be sent.
    using SignalSender = std::function<int(pid_t pid, int signal)>;

    // The file lives in dataFolder (created when first written); the watchdog waits for this process and
    // is started through `launcher` (none: it never starts).
    PauseWatchdog(std::string dataFolder, std::shared_ptr<platform::ProcessLauncher> launcher);
    // For tests: another process to wait for, another shell, another way to send signals
    // (an empty sender means kill(2)).
    PauseWatchdog(std::string dataFolder, std::shared_ptr<platform::ProcessLauncher> launcher,
                  pid_t watchedPID, std::string shellPath = "/bin/sh", SignalSender sendSignal = {});
    ~PauseWatchdog();

    PauseWatchdog(const PauseWatchdog&) = delete;
    PauseWatchdog& operator=(const PauseWatchdog&) = delete;

    // An empty list (after dropping pids below 1) stops the watchdog; otherwise rewrites the file and
    // starts a watchdog unless one is running. Answers whether a watchdog now runs that will read the
    // file listing these pids (always true for an empty list). A file that cannot be written is left as
    // it was and starts no watchdog; the file's failure and a failed start are each said once on stderr.
    bool sync(const std::vector<pid_t>& pids);
    // Ends the watchdog if one was started and still runs, forgets it, deletes the file.
    void stop();

    // Whether the watchdog started last still runs; an ended one is reaped here.
    bool isRunning();
    // The running (or ended but not yet reaped) watchdog's pid.
    std::optional<pid_t> processID() const { return child_; }
    // Absolute path of "paused.pids"; empty when no data folder was given.
    const std::string& filePath() const { return filePath_; }

    // The shell text the watchdog runs: $1 is the pid to wait for, $2 the file's path.
    static std::string_view script();

private:
    bool writeFile(const std::vector<pid_t>& pids) const;
    bool launch();
    void reapLeftovers();

    std::string filePath_;
    std::shared_ptr<platform::ProcessLauncher> launcher_;
    pid_t watchedPID_;
    std::string shellPath_;
    SignalSender sendSignal_;
    // Set only by a launch that really started a process, cleared once it has been reaped, so that a
    // signal never goes to a pid that is not our own unreaped child.
    std::optional<pid_t> child_;
    // Terminated watchdogs that had not ended yet when last looked at.
    std::vector<pid_t> unreaped_;
    // A failed start is said once, until a start succeeds again.
    bool launchFailureSaid_ = false;
};

} // namespace sorv
