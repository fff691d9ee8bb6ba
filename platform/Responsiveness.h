#pragma once

#include <sys/types.h>

namespace sorv::platform {

// Whether the window server considers an application hung.
class Responsiveness {
public:
    virtual ~Responsiveness() = default;
    virtual bool isUnresponsive(pid_t pid) const = 0;
};

} // namespace sorv::platform
