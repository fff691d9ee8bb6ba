#include "SleepingProcesses.h"

#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace sorv::bench {

// fork without exec is the quickest way to thousands of processes, also on a small VM. The child only
// makes system calls, which is all that is safe between fork and exec in a process with threads.
SleepingProcesses::SleepingProcesses(std::size_t count) {
    const pid_t parent = ::getpid();
    pids_.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid < 0) {
            break;
        }
        if (pid == 0) {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            // The parent may have died before the line above took effect.
            if (::getppid() != parent) {
                ::_exit(0);
            }
            ::close_range(3, ~0U, 0);
            for (;;) {
                ::pause();
            }
        }
        pids_.push_back(pid);
    }
}

SleepingProcesses::~SleepingProcesses() {
    end();
}

void SleepingProcesses::end() {
    for (const pid_t pid : pids_) {
        ::kill(pid, SIGKILL);
    }
    for (const pid_t pid : pids_) {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pids_.clear();
}

} // namespace sorv::bench
