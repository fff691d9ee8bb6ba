#pragma once

#include <QColor>
#include <QList>

namespace sorv {

// What an orb is given when it is made: its colours, which of its layers it draws, how bright its core
// glows are and how fast it moves. Read only after construction.
class OrbConfiguration {
public:
    OrbConfiguration(QList<QColor> backgroundColors, QColor glowColor, double coreGlowIntensity,
                     bool showBackground, bool showWavyBlobs, bool showParticles, bool showGlowEffects,
                     bool showShadow, double speed);

    const QColor& glowColor() const { return glowColor_; }
    // First colour at the bottom edge, last at the top.
    const QList<QColor>& backgroundColors() const { return backgroundColors_; }
    const QColor& particleColor() const { return particleColor_; }
    bool showBackground() const { return showBackground_; }
    bool showWavyBlobs() const { return showWavyBlobs_; }
    bool showParticles() const { return showParticles_; }
    bool showGlowEffects() const { return showGlowEffects_; }
    bool showShadow() const { return showShadow_; }
    double coreGlowIntensity() const { return coreGlowIntensity_; }
    double speed() const { return speed_; }

    bool operator==(const OrbConfiguration&) const = default;

private:
    QColor glowColor_;
    QList<QColor> backgroundColors_;
    QColor particleColor_;
    bool showBackground_;
    bool showWavyBlobs_;
    bool showParticles_;
    bool showGlowEffects_;
    bool showShadow_;
    double coreGlowIntensity_;
    double speed_;
};

} // namespace sorv
