#include "monitor/PauseWatchdog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

namespace sorv {

namespace {

constexpr std::string_view kScript =
    "parent=$1; file=$2\n"
    "while kill -0 \"$parent\" 2>/dev/null; do sleep 1; done\n"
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

// Holds spawn attributes and file actions for one launch and releases them whatever happens.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawnattr_init(&attributes);
        ::posix_spawn_file_actions_init(&actions);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions);
        ::posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    bool prepare() {
        // Sorv blocks the termination signals in main; the watchdog must start with none blocked and
        // their default actions, or stopping it would not end it.
        sigset_t none;
        sigemptyset(&none);
        sigset_t defaults;
        sigemptyset(&defaults);
        for (const int signal : {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGPIPE}) {
            sigaddset(&defaults, signal);
        }
        // Its own session keeps a terminal's hangup and interrupt from ending it together with Sorv.
        const short flags = POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF;
        return ::posix_spawnattr_setflags(&attributes, flags) == 0 &&
               ::posix_spawnattr_setsigmask(&attributes, &none) == 0 &&
               ::posix_spawnattr_setsigdefault(&attributes, &defaults) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0) == 0 &&
               ::posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
    }

    posix_spawnattr_t attributes;
    posix_spawn_file_actions_t actions;
};

} // namespace

PauseWatchdog::PauseWatchdog(std::string dataFolder) : PauseWatchdog(std::move(dataFolder), ::getpid()) {}

PauseWatchdog::PauseWatchdog(std::string dataFolder, pid_t watchedPID, std::string shellPath,
                             SignalSender sendSignal)
    : filePath_(pidsFilePath(dataFolder)), watchedPID_(watchedPID), shellPath_(std::move(shellPath)),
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

void PauseWatchdog::sync(const std::vector<pid_t>& pids) {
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
        return;
    }
    writeFile(listed);
    if (isRunning()) {
        return; // it reads the file only once Sorv is gone, so it sees the new list
    }
    launch();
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

void PauseWatchdog::writeFile(const std::vector<pid_t>& pids) const {
    if (filePath_.empty()) {
        return;
    }
    QDir().mkpath(QFileInfo(QString::fromStdString(filePath_)).absolutePath());
    QByteArray text;
    for (const pid_t pid : pids) {
        if (!text.isEmpty()) {
            text.append('\n');
        }
        text.append(QByteArray::number(pid));
    }
    QSaveFile file(QString::fromStdString(filePath_));
    if (!file.open(QIODevice::WriteOnly)) {
        return;
    }
    file.write(text);
    file.commit();
}

void PauseWatchdog::launch() {
    child_.reset();
    SpawnSetup setup;
    if (!setup.prepare()) {
        return;
    }
    // The pid and the path travel as arguments, never as part of the script text.
    std::string shell = shellPath_;
    std::string dashC = "-c";
    std::string text(kScript);
    std::string name = "sorv-watchdog";
    std::string watched = std::to_string(watchedPID_);
    std::string path = filePath_;
    char* const argv[] = {shell.data(),   dashC.data(), text.data(), name.data(),
                          watched.data(), path.data(),  nullptr};
    pid_t pid = 0;
    if (::posix_spawn(&pid, shellPath_.c_str(), &setup.actions, &setup.attributes, argv, environ) == 0 &&
        pid > 0) {
        child_ = pid;
    }
}

void PauseWatchdog::reapLeftovers() {
    std::erase_if(unreaped_, [](pid_t pid) { return reap(pid); });
}

} // namespace sorv
