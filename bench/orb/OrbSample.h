#pragma once

#include "orb/OrbConfiguration.h"

namespace sorv::bench {

// The orb the benchmark and the picture program draw: a deep violet sphere with a cyan glow, every
// layer on.
inline OrbConfiguration sampleOrbConfiguration() {
    return OrbConfiguration({QColor(0x14, 0x0b, 0x3a), QColor(0x3b, 0x1f, 0x8f), QColor(0x8a, 0x5c, 0xf6)},
                            QColor(0x5e, 0xe7, 0xff), 0.8, true, true, true, true, true, 1.0);
}

} // namespace sorv::bench
