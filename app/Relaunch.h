#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv {

// Starts executable as a clean child (platform/linux/CleanChild.h), detached from this one. Meant for the
// very end of a normal quit, after this instance has let go of everything a new one would want. Its pid,
// or nothing when it could not be started.
std::optional<pid_t> relaunchExecutable(const std::string& executable,
                                        const std::vector<std::string>& arguments = {});

} // namespace sorv
