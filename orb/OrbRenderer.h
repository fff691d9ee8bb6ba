#pragma once

#include "orb/OrbConfiguration.h"
#include "orb/OrbLayerMode.h"
#include "orb/RotationDirection.h"

#include <QImage>
#include <QPoint>
#include <QSizeF>

#include <optional>
#include <vector>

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
        // The part of it that is not wholly transparent, which is all a frame needs to turn and blend.
        QImage visible;
        QPoint visibleAt;

        void keepVisiblePart();
    };
    struct Blob {
        Glow glow;
        double loopFactor = 0; // the loop lasts 60 / speed times this
        double opacity = 1;
        double turn = 0;
        double shift = 0; // pixels, downward
    };

    void prepare(const Key& key);
    // Cuts one wavy blob out of its turning glow and blurs it; gives the part of its scratch image used.
    QRect cutBlob(int index, double t);
    void composeOrb(double t);
    void clipToCircle();
    double glowAngle(const Glow& glow, double t) const;
    void drawGlow(QPainter& painter, const Glow& glow, double t) const;

    std::optional<Key> key_;
    int side_ = 0; // of the orb's square, pixels
    QPoint origin_;
    QImage shadow_;
    QImage background_;
    QImage rim_;
    QImage clip_;
    // Per row of the clip: transparent before left and from right on, opaque from innerLeft to innerRight.
    struct ClipRow {
        int left;
        int innerLeft;
        int innerRight;
        int right;
    };
    std::vector<ClipRow> clipRows_;
    Glow depthGlowA_;
    Glow depthGlowB_;
    Glow coreGlowA_;
    Glow coreGlowB_;
    Blob blobs_[2];
    bool blobsDrawn_ = false;
    double blobSigma_ = 0;
    int blobPad_ = 0; // pixels a blob's blur reaches beyond it
    QImage frame_;
    QImage scratch_[2];
};

} // namespace sorv
