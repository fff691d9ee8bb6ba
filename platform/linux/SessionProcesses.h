#pragma once

#include "platform/ProtectedProcesses.h"

#include <span>
#include <string_view>

namespace sorv::platform {

// The Linux session's own processes: the service manager and the bus, the display servers, and the
// compositors, shells, panels and session managers of the common desktops.
class SessionProcesses final : public ProtectedProcesses {
public:
    bool isProtected(std::string_view name) const override;
    static std::span<const std::string_view> names();
};

} // namespace sorv::platform
