#pragma once

#include "platform/ProcessLauncher.h"

namespace sorv::platform {

// Launches through spawnCleanChild, with this process's environment.
class CleanChildLauncher final : public ProcessLauncher {
public:
    std::optional<pid_t> launch(const std::string& program,
                                const std::vector<std::string>& arguments) override;
};

} // namespace sorv::platform
