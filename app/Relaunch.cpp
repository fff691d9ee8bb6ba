#include "app/Relaunch.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char** environ;

namespace sorv {

namespace {

// Frees the spawn attributes and file actions however the function leaves.
struct SpawnSetup {
    posix_spawnattr_t attributes{};
    posix_spawn_file_actions_t actions{};
    bool attributesReady = false;
    bool actionsReady = false;
    ~SpawnSetup() {
        if (attributesReady) {
            posix_spawnattr_destroy(&attributes);
        }
        if (actionsReady) {
            posix_spawn_file_actions_destroy(&actions);
        }
    }
};

} // namespace

std::optional<pid_t> relaunchExecutable(const std::string& executable,
                                        const std::vector<std::string>& arguments) {
    SpawnSetup setup;
    setup.attributesReady = posix_spawnattr_init(&setup.attributes) == 0;
    setup.actionsReady = posix_spawn_file_actions_init(&setup.actions) == 0;
    if (!setup.attributesReady || !setup.actionsReady) {
        return std::nullopt;
    }
    sigset_t empty;
    sigemptyset(&empty);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGTERM);
    sigaddset(&defaults, SIGINT);
    sigaddset(&defaults, SIGHUP);
    if (posix_spawnattr_setflags(&setup.attributes,
                                 POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID) != 0 ||
        posix_spawnattr_setsigmask(&setup.attributes, &empty) != 0 ||
        posix_spawnattr_setsigdefault(&setup.attributes, &defaults) != 0) {
        return std::nullopt;
    }
    if (posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0) != 0 ||
        posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0) {
        return std::nullopt;
    }
    std::vector<std::string> argumentStore;
    argumentStore.reserve(arguments.size() + 1);
    argumentStore.push_back(executable);
    argumentStore.insert(argumentStore.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& a : argumentStore) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, executable.c_str(), &setup.actions, &setup.attributes, argv.data(), environ) != 0) {
        return std::nullopt;
    }
    return pid;
}

} // namespace sorv
