#include "platform/linux/PosixProcessSignals.h"

#include <signal.h>

namespace sorv::platform {

bool PosixProcessSignals::send(pid_t pid, int signal) {
    // kill(2) reads 0 and negative pids as process groups, or as every process for -1; pid 1 is init.
    if (pid < 2) {
        return false;
    }
    return ::kill(pid, signal) == 0;
}

} // namespace sorv::platform
