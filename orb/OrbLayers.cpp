/*
 * Turns the configuration's switches and the layer mode into one flag per layer.
 */
#include "orb/OrbLayers.h"

#include "orb/OrbConfiguration.h"

namespace sorv {

OrbLayers OrbLayers::of(const OrbConfiguration& config, OrbLayerMode mode) {
    // Rim mode overrides the configuration's switches; full and body mode follow them.
    const bool body = mode != OrbLayerMode::rim;
    OrbLayers layers;
    layers.shadow = true;
    layers.background = body && config.showBackground();
    layers.depthGlows = body;
    layers.wavyBlobs = body && config.showWavyBlobs();
    layers.coreGlows = body && config.showGlowEffects();
    layers.rimGlows = mode != OrbLayerMode::body;
    return layers;
}

} // namespace sorv
