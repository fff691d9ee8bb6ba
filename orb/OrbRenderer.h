#pragma once

#include "orb/OrbConfiguration.h"
#include "orb/OrbLayerMode.h"
#include "orb/RotationDirection.h"

#include <QImage>
#include <QPoint>
#include <QSizeF>

#include <optional>

class QPainter;

namespace sorv {

// Draws frames of the orb. Everything that depends only on the space, the pixel density, the
// configuration and the layer mode (shadow, background, the glows' blurred crescents, rim rings, clip)
// is made once and kept; a frame then only turns and blends those pictures and cuts the two wavy blobs.
class OrbRenderer {
public:
    // Paints the orb for a space of `space` points at time t, the space's top-left at the painter's
    // origin, at `devicePixelRatio` pixels per point.
    void paint(QPainter& painter, QSizeF space, double devicePixelRatio, const OrbConfiguration& config,
               OrbLayerMode mode, double t);

    // One frame on a transparent image of the space's size in pixels.
    QImage render(QSizeF space, double devicePixelRatio, const OrbConfiguration& config, OrbLayerMode mode,
                  double t);

private:
    struct Key {
        QSizeF space;
        double devicePixelRatio;
        OrbConfiguration config;
        OrbLayerMode mode;
        bool operator==(const Key&) const = default;
    };
    // One rotating glow: its crescent, already blurred and faded, turned anew on each frame.
    struct Glow {
        QImage image;
        double rate = 0; // times the orb's speed, degrees per second
        RotationDirection direction = RotationDirection::clockwise;
        double turn = 0; // a fixed turn on top, degrees
        bool drawn = false;
    };
    struct Blob {
        Glow glow;
        double loopFactor = 0; // the loop lasts 60 / speed times this
        double opacity = 1;
        double turn = 0;
        double shift = 0; // pixels, downward
    };

    void prepare(const Key& key);
    void composeOrb(double t);
    double glowAngle(const Glow& glow, double t) const;

    std::optional<Key> key_;
    int side_ = 0; // of the orb's square, pixels
    QPoint origin_;
    QImage shadow_;
    QImage background_;
    QImage rim_;
    QImage clip_;
    Glow depthGlowA_;
    Glow depthGlowB_;
    Glow coreGlowA_;
    Glow coreGlowB_;
    Blob blobs_[2];
    bool blobsDrawn_ = false;
    double blobSigma_ = 0;
    QImage frame_;
    QImage scratch_;
};

} // namespace sorv
