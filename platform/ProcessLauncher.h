#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {

// Starts programs as children that share nothing with Sorv but the environment: no blocked or ignored
// signal, a session of their own, standard streams on the null device, no other descriptor, and the
// open-file limit Sorv started with.
class ProcessLauncher {
public:
    virtual ~ProcessLauncher() = default;
    // `program` is an absolute path; `arguments` the whole argument vector, the program's name first.
    // The child's pid, or nothing when it could not be started. The caller reaps it.
    virtual std::optional<pid_t> launch(const std::string& program,
                                        const std::vector<std::string>& arguments) = 0;
};

} // namespace sorv::platform
