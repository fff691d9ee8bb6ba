#pragma once

#include "orb/OrbLayerMode.h"

namespace sorv {

class OrbConfiguration;

// Which layers an orb draws, from its switches and the layer mode.
struct OrbLayers {
    bool shadow = false; // always in place; invisible unless the configuration shows it
    bool background = false;
    bool depthGlows = false;
    bool wavyBlobs = false;
    bool coreGlows = false;
    bool rimGlows = false;

    static OrbLayers of(const OrbConfiguration& config, OrbLayerMode mode);

    bool operator==(const OrbLayers&) const = default;
};

} // namespace sorv
