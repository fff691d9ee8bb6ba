#include "platform/linux/CleanChild.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

namespace sorv::platform {

namespace {

// Written once at start, read also in forked children, where only lock-free reads are safe.
std::atomic<bool> limitRaised{false};
std::atomic<rlim_t> startingSoftLimit{0};

void setDefaultActions() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (int signal = 1; signal < NSIG; ++signal) {
        // SIGKILL, SIGSTOP and the C library's own signals refuse; they need nothing.
        ::sigaction(signal, &action, nullptr);
    }
}

// Opened without close-on-exec: a stream that lands on its slot directly must survive the exec.
void nullStreams() {
    const int input = ::open("/dev/null", O_RDONLY);
    const int output = ::open("/dev/null", O_WRONLY);
    if (input < 0 || output < 0) {
        return;
    }
    // The input is placed first: both opened after it, the output never sits on slot 0.
    ::dup2(input, STDIN_FILENO);
    ::dup2(output, STDOUT_FILENO);
    ::dup2(output, STDERR_FILENO);
    if (input > STDERR_FILENO) {
        ::close(input);
    }
    if (output > STDERR_FILENO) {
        ::close(output);
    }
}

void closeOnExecBeyondStreams() {
    if (::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC) == 0) {
        return;
    }
    rlimit limit{};
    const rlim_t end = ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : 1024;
    for (rlim_t fd = 3; fd < end && fd < (rlim_t{1} << 20); ++fd) {
        ::fcntl(static_cast<int>(fd), F_SETFD, FD_CLOEXEC);
    }
}

void restoreOpenFileLimit() {
    if (!limitRaised.load()) {
        return;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) == 0) {
        limit.rlim_cur = startingSoftLimit.load();
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

} // namespace

void raiseOpenFileLimit() {
    if (limitRaised.load()) {
        return;
    }
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return;
    }
    startingSoftLimit.store(limit.rlim_cur);
    limitRaised.store(true);
    // The kernel keeps the hard limit within what it can give, so the soft one can always rise to it.
    if (limit.rlim_cur < limit.rlim_max) {
        limit.rlim_cur = limit.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

rlim_t childOpenFileLimit() {
    if (limitRaised.load()) {
        return startingSoftLimit.load();
    }
    rlimit limit{};
    return ::getrlimit(RLIMIT_NOFILE, &limit) == 0 ? limit.rlim_cur : RLIM_INFINITY;
}

void becomeCleanChild() {
    // Default actions before the mask opens, so that no signal let through runs a handler of Sorv's.
    setDefaultActions();
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    ::setsid();
    nullStreams();
    closeOnExecBeyondStreams();
    restoreOpenFileLimit();
}

std::optional<pid_t> spawnCleanChild(const std::string& program, const std::vector<std::string>& arguments,
                                     char* const* environment) {
    if (program.empty() || arguments.empty()) {
        return std::nullopt;
    }
    // Everything the child uses is made before it starts.
    std::vector<char*> argv;
    argv.reserve(arguments.size() + 1);
    for (const std::string& argument : arguments) {
        argv.push_back(const_cast<char*>(argument.c_str()));
    }
    argv.push_back(nullptr);
    // vfork shares this process's memory until the exec, so starting a child costs no copy of Sorv's
    // pages, and spares the copy-on-write faults a fork would leave on every page written after it. The
    // child runs on this stack: it only calls async-signal-safe functions, then executes or exits.
    // No signal may run one of Sorv's handlers in it, so all are blocked until it has reset them.
    // A failed exec's error comes back through a pipe that a successful exec closes, not through the
    // shared memory: where vfork is only a fork (under a thread sanitizer or valgrind) the child writes
    // to a copy.
    int errorPipe[2];
    if (::pipe2(errorPipe, O_CLOEXEC) != 0) {
        return std::nullopt;
    }
    sigset_t all;
    sigfillset(&all);
    sigset_t previous;
    ::pthread_sigmask(SIG_SETMASK, &all, &previous);
    const pid_t pid = ::vfork();
    if (pid == 0) {
        becomeCleanChild();
        ::execve(program.c_str(), argv.data(), environment);
        const int error = errno;
        [[maybe_unused]] const ssize_t written = ::write(errorPipe[1], &error, sizeof error);
        ::_exit(127);
    }
    ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    ::close(errorPipe[1]);
    int execError = 0;
    ssize_t got = 0;
    if (pid > 0) {
        // Returns at once after a vfork; after a plain fork, once the child has executed or exited.
        while ((got = ::read(errorPipe[0], &execError, sizeof execError)) < 0 && errno == EINTR) {
        }
    }
    ::close(errorPipe[0]);
    if (pid < 0) {
        return std::nullopt;
    }
    if (got > 0) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        return std::nullopt;
    }
    return pid;
}

} // namespace sorv::platform
