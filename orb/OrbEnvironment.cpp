#include "orb/OrbEnvironment.h"

#include <chrono>

namespace sorv {

double secondsSinceReferenceDate() {
    // 2001-01-01 00:00:00 UTC on the Unix scale.
    constexpr double referenceDate = 978307200.0;
    const auto sinceEpoch = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration<double>(sinceEpoch).count() - referenceDate;
}

} // namespace sorv
