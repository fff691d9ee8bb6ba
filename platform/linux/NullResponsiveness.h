#pragma once

#include "platform/Responsiveness.h"

namespace sorv::platform {

// Linux desktops publish no "not responding" state of an application: every one counts as responding.
class NullResponsiveness final : public Responsiveness {
public:
    bool isUnresponsive(pid_t) const override { return false; }
};

} // namespace sorv::platform
