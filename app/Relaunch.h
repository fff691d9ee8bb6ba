#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv {

// Starts executable as a process of its own, detached from this one: its own session, an empty signal mask,
// default dispositions for SIGTERM, SIGINT and SIGHUP, and standard streams on /dev/null. Meant for the very
// end of a normal quit, after this instance has let go of everything a new one would want. Its pid, or
// nothing when it could not be started.
std::optional<pid_t> relaunchExecutable(const std::string& executable,
                                        const std::vector<std::string>& arguments = {});

} // namespace sorv
