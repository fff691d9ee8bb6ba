#pragma once

#include <optional>

namespace sorv {

// Smooths the die temperature and turns it hot at `showAt`, cold again 5 degrees below.
struct TemperatureGate {
    std::optional<double> smoothed;
    bool isHot = false;

    void update(std::optional<double> raw, double showAt) {
        if (!raw) {
            smoothed.reset();
            isHot = false;
            return;
        }
        const double s = smoothed ? *smoothed + (*raw - *smoothed) * 0.5 : *raw;
        smoothed = s;
        isHot = isHot ? s >= showAt - 5 : s >= showAt;
    }
};

} // namespace sorv
