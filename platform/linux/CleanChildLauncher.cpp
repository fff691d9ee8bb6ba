/*
 * Forwards each launch unchanged to spawnCleanChild, so an empty program or argument vector yields
 * nothing and starts no process.
 */
#include "platform/linux/CleanChildLauncher.h"

#include "platform/linux/CleanChild.h"

namespace sorv::platform {

std::optional<pid_t> CleanChildLauncher::launch(const std::string& program,
                                                const std::vector<std::string>& arguments) {
    return spawnCleanChild(program, arguments);
}

} // namespace sorv::platform
