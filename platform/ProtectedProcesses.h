#pragma once

#include <string_view>

namespace sorv::platform {

// The processes of the user's session that are never paused or ended, whatever group they turn up in:
// without them the user could no longer see the desktop or press Resume, or the session would end.
class ProtectedProcesses {
public:
    virtual ~ProtectedProcesses() = default;
    // `name` is the process name the sampler reads; compared exactly.
    virtual bool isProtected(std::string_view name) const = 0;
};

} // namespace sorv::platform
