#pragma once

#include "orb/OrbLayerMode.h"

#include <optional>

namespace sorv {

// The settings an enclosing view hands to every orb view inside it.
struct OrbEnvironment {
    // A fixed time, in seconds since the reference date, that the moving parts draw instead of now.
    std::optional<double> orbClock;
    OrbLayerMode orbLayerMode = OrbLayerMode::full;
};

// Seconds since 1 January 2001 00:00:00 UTC, the scale every motion of the orb is computed on.
double secondsSinceReferenceDate();

// The time a moving part draws: the fixed clock when there is one, else now.
inline double orbTime(const std::optional<double>& orbClock) {
    return orbClock ? *orbClock : secondsSinceReferenceDate();
}

} // namespace sorv
