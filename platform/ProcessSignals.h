#pragma once

#include <sys/types.h>

namespace sorv::platform {

// Sends signals to single processes.
class ProcessSignals {
public:
    virtual ~ProcessSignals() = default;
    // True when the signal was delivered; signal 0 only asks whether the process exists.
    // Never reaches a process group or init: a pid below 2 fails.
    virtual bool send(pid_t pid, int signal) = 0;
};

} // namespace sorv::platform
