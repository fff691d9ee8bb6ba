#pragma once

#include "support/Observable.h"

#include <functional>

namespace sorv::platform {

class PowerState {
public:
    virtual ~PowerState() = default;
    virtual bool isLowPowerMode() const = 0;
    // Called on the main thread after every change of the power state.
    [[nodiscard]] virtual Subscription onChange(std::function<void()> callback) = 0;
};

} // namespace sorv::platform
