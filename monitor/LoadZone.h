#pragma once

#include <string_view>

namespace sorv {

// In order of severity; the order is used as a sort key.
enum class LoadZone { quiet, orange, red };

inline std::string_view zoneName(LoadZone zone) {
    switch (zone) {
    case LoadZone::quiet:
        return "quiet";
    case LoadZone::orange:
        return "orange";
    case LoadZone::red:
        return "red";
    }
    return "quiet";
}

// Quiet below the limit; at or above it, red once the value has covered three quarters of the room
// between the limit and 100 (or the limit leaves no room), orange before that. A value or limit that is
// not a number is quiet.
inline LoadZone zoneFor(double value, double limit) {
    if (!(value >= limit)) {
        return LoadZone::quiet;
    }
    const double room = 100.0 - limit;
    if (room <= 0) {
        return LoadZone::red;
    }
    return (value - limit) / room >= 0.75 ? LoadZone::red : LoadZone::orange;
}

// Which figure a row or a bar stands for, and which system series a history holds.
enum class LoadMetric { cpu, memory };

} // namespace sorv
