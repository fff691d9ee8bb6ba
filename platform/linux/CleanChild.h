#pragma once

#include <sys/resource.h>
#include <sys/types.h>
#include <unistd.h> // environ

#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {

// Every process Sorv starts is a clean child: no signal blocked, every signal's action the default,
// a session of its own (a terminal's hangup does not reach it), standard streams on /dev/null, no
// descriptor of Sorv's beyond those three, and the open-file limit Sorv started with.

// Raises this process's soft open-file limit to its hard one and remembers the limit it had before,
// which clean children get back. Only the first call raises. Call it at start, before any thread runs.
void raiseOpenFileLimit();
// The soft open-file limit a clean child starts with: the one before raiseOpenFileLimit(), or the
// current one when it was never raised.
rlim_t childOpenFileLimit();

// Starts `program` (an absolute path) as a clean child, with `arguments` as its whole argument vector
// (the program's name first) and `environment` as its environment. Its pid, or nothing when it could
// not be started (also when the program could not be executed). The caller reaps it.
std::optional<pid_t> spawnCleanChild(const std::string& program, const std::vector<std::string>& arguments,
                                     char* const* environment = environ);

// Makes the calling process a clean child: for a process another library has just forked and is about
// to execute (GIO's child setup). Async-signal-safe. Descriptors beyond the standard streams are
// marked close-on-exec rather than closed, so that the forking library's own pipes still work.
void becomeCleanChild();

} // namespace sorv::platform
