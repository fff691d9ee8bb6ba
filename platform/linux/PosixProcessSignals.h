/*
 * Sends a signal to one process and tells whether that succeeded.
 */
#pragma once

#include "platform/ProcessSignals.h"

namespace sorv::platform {

// kill(2).
class PosixProcessSignals final : public ProcessSignals {
public:
    bool send(pid_t pid, int signal) override;
};

} // namespace sorv::platform
