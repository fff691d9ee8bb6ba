/*
 * Puts the executable's path in front of the given arguments, since argv[0] names the program
 * itself, and returns what spawnCleanChild makes of them.
 */
#include "app/Relaunch.h"

#include "platform/linux/CleanChild.h"

namespace sorv {

std::optional<pid_t> relaunchExecutable(const std::string& executable,
                                        const std::vector<std::string>& arguments) {
    std::vector<std::string> argv;
    argv.reserve(arguments.size() + 1);
    argv.push_back(executable);
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return platform::spawnCleanChild(executable, argv);
}

} // namespace sorv
