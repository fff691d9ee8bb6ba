/*
 * Builds the settings one orb is drawn from; the particle colour is not a parameter and is white
 * for every orb.
 */
#include "orb/OrbConfiguration.h"

#include <utility>

namespace sorv {

// The list is taken by value and moved on, so a caller's temporary is not copied.
OrbConfiguration::OrbConfiguration(QList<QColor> backgroundColors, QColor glowColor, double coreGlowIntensity,
                                   bool showBackground, bool showWavyBlobs, bool showParticles,
                                   bool showGlowEffects, bool showShadow, double speed)
    : glowColor_(glowColor), backgroundColors_(std::move(backgroundColors)), particleColor_(Qt::white),
      showBackground_(showBackground), showWavyBlobs_(showWavyBlobs), showParticles_(showParticles),
      showGlowEffects_(showGlowEffects), showShadow_(showShadow), coreGlowIntensity_(coreGlowIntensity),
      speed_(speed) {}

} // namespace sorv
