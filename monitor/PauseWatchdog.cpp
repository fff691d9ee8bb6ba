#include "monitor/PauseWatchdog.h"

#include "support/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <thread>

namespace sorv {

namespace {

// `kill -0` succeeds on a zombie, and a crashed Sorv stays one for as long as whatever started it does
// not reap it, so the loop also ends on the state Z or X, read with the shell's own `read` once a
// second. The state follows the last ") " of the stat line, whatever the command name holds.
constexpr std::string_view kScript =
    "parent=$1; file=$2\n"
    "while kill -0 \"$parent\" 2>/dev/null; do s=; read -r s 2>/dev/null <\"/proc/$parent/stat\"; "
    "case ${s##*) } in [ZX]*) break; esac; sleep 1; done\n"
    "if [ -f \"$file\" ]; then for p in $(cat \"$file\"); do kill -CONT \"$p\" "
    "2>/dev/null; done; rm -f \"$file\"; fi";

// The path always starts with "/", so the script's commands never read it as an option.
std::string pidsFilePath(const std::string& dataFolder) {
    if (dataFolder.empty()) {
        return {};
    }
    const QString path = QDir(QString::fromStdString(dataFolder)).filePath("paused.pids");
    return QFileInfo(path).absoluteFilePath().toStdString();
}

// True once the child has ended and been reaped, or is no child of ours any more.
bool reap(pid_t pid) {
    int status = 0;
    pid_t result = 0;
    do {
        result = ::waitpid(pid, &status, WNOHANG);
    } while (result < 0 && errno == EINTR);
    return result != 0;
}

} // namespace

PauseWatchdog::PauseWatchdog(std::string dataFolder, std::shared_ptr<platform::ProcessLauncher> launcher)
    : PauseWatchdog(std::move(dataFolder), std::move(launcher), ::getpid()) {}

PauseWatchdog::PauseWatchdog(std::string dataFolder, std::shared_ptr<platform::ProcessLauncher> launcher,
                             pid_t watchedPID, std::string shellPath, SignalSender sendSignal)
    : filePath_(pidsFilePath(dataFolder)), launcher_(std::move(launcher)), watchedPID_(watchedPID),
      shellPath_(std::move(shellPath)),
      sendSignal_(sendSignal ? std::move(sendSignal)
                             : SignalSender([](pid_t pid, int signal) { return ::kill(pid, signal); })) {}

PauseWatchdog::~PauseWatchdog() {
    reapLeftovers();
    if (child_) {
        reap(*child_);
    }
}

std::string_view PauseWatchdog::script() {
    return kScript;
}

bool PauseWatchdog::sync(const std::vector<pid_t>& pids) {
    reapLeftovers();
    // A pid below 1 would name a process group, or every process of the user, to the shell's kill.
    std::vector<pid_t> listed;
    for (const pid_t pid : pids) {
        if (pid > 0) {
            listed.push_back(pid);
        }
    }
    if (listed.empty()) {
        stop();
        return true;
    }
    if (!writeFile(listed)) {
        return false;
    }
    if (isRunning()) {
        return true; // it reads the file only once Sorv is gone, so it sees the new list
    }
    return launch();
}

void PauseWatchdog::stop() {
    reapLeftovers();
    if (child_) {
        const pid_t pid = *child_;
        child_.reset();
        // An unreaped child still owns its pid, so the signal cannot reach a stranger.
        if (!reap(pid)) {
            sendSignal_(pid, SIGTERM);
            unreaped_.push_back(pid);
            // The shell ends at once on SIGTERM; waiting a moment keeps it from lingering as a zombie.
            for (int pass = 0; pass < 100 && !unreaped_.empty(); ++pass) {
                reapLeftovers();
                if (!unreaped_.empty()) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(2));
                }
            }
        }
    }
    if (!filePath_.empty()) {
        QFile::remove(QString::fromStdString(filePath_));
    }
}

bool PauseWatchdog::isRunning() {
    if (!child_) {
        return false;
    }
    if (reap(*child_)) {
        child_.reset();
        return false;
    }
    return true;
}

bool PauseWatchdog::writeFile(const std::vector<pid_t>& pids) const {
    if (filePath_.empty()) {
        return fileWriter::reported("paused.pids", std::string("no data folder"));
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(filePath_)).absolutePath());
    std::string text;
    for (const pid_t pid : pids) {
        if (!text.empty()) {
            text += '\n';
        }
        text += std::to_string(pid);
    }
    return fileWriter::save(filePath_, text);
}

bool PauseWatchdog::launch() {
    child_.reset();
    // The pid and the path travel as arguments, never as part of the script text. The launcher clears
    // the signal mask and actions that Sorv set for itself: otherwise stopping the watchdog would not
    // end it. Its own session keeps a terminal's hangup and interrupt from ending it together with Sorv.
    const auto pid =
        launcher_ ? launcher_->launch(shellPath_, {shellPath_, "-c", std::string(kScript), "sorv-watchdog",
                                                   std::to_string(watchedPID_), filePath_})
                  : std::nullopt;
    if (pid && *pid > 0) {
        child_ = *pid;
        launchFailureSaid_ = false;
        return true;
    }
    if (!launchFailureSaid_) {
        launchFailureSaid_ = true;
        const std::string line = "sorv: the watchdog that resumes paused processes could not be started (" +
                                 shellPath_ + "); nothing is paused without it\n";
        std::fputs(line.c_str(), stderr);
        std::fflush(stderr);
    }
    return false;
}

void PauseWatchdog::reapLeftovers() {
    std::erase_if(unreaped_, [](pid_t pid) { return reap(pid); });
}

} // namespace sorv
