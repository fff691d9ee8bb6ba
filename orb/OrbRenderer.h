#pragma once

#include "orb/OrbConfiguration.h"
#include "orb/OrbLayerMode.h"
#include "orb/OrbLayers.h"
#include "orb/RotationDirection.h"

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QSizeF>

#include <optional>
#include <vector>

class QPainter;

namespace sorv {

// Draws frames of the orb. What depends only on the orb's size in pixels and its configuration (the
// background, the glows' blurred crescents, the rim rings, the clip) is made once per size, each layer
// when a layer mode first needs it; the shadow is kept apart, so that a frame never redraws it. What
// depends on no size at all (the soft discs the crescents are cut from) is made once for the program. A
// frame then only turns and blends the kept pictures and cuts the two wavy blobs.
class OrbRenderer {
public:
    // Paints the orb without its shadow for a space of `space` points at time t, the space's top-left
    // at the painter's origin, at `devicePixelRatio` pixels per point.
    void paintOrb(QPainter& painter, QSizeF space, double devicePixelRatio, const OrbConfiguration& config,
                  OrbLayerMode mode, double t);

    // Paints the orb's shadow for that space, the space's top-left at the painter's origin. It reaches
    // past the space (see shadowBounds).
    void paintShadow(QPainter& painter, QSizeF space, double devicePixelRatio,
                     const OrbConfiguration& config);

    // Where the shadow of an orb in `space` can be seen, in points from the space's top-left.
    static QRectF shadowBounds(QSizeF space, const OrbConfiguration& config);

private:
    struct SizeKey {
        int side; // of the orb's square, pixels
        double pixelsPerPoint;
        OrbConfiguration config;
        bool operator==(const SizeKey&) const = default;
    };
    // One rotating glow: its crescent, already blurred and faded, turned anew on each frame.
    struct Glow {
        QImage image;    // whole, only for a blob's glow
        double rate = 0; // times the orb's speed, degrees per second
        RotationDirection direction = RotationDirection::clockwise;
        double turn = 0; // a fixed turn on top, degrees
        bool drawn = false;
        // The part of it that is not wholly transparent, which is all a frame needs to turn and blend.
        QImage visible;
        QPoint visibleAt;
    };
    struct Blob {
        Glow glow;
        double loopFactor = 0; // the loop lasts 60 / speed times this
        double opacity = 1;
        double turn = 0;
        double shift = 0; // pixels, downward
    };

    SizeKey keyFor(QSizeF space, double devicePixelRatio, const OrbConfiguration& config) const;
    // Makes what the layers need that is not made yet for this size, after dropping what was made for
    // another.
    void prepare(const SizeKey& key, const OrbLayers& layers);
    void prepareShadow(const SizeKey& key);
    // Cuts one wavy blob out of its turning glow and blurs it; gives the part of its scratch image used.
    QRect cutBlob(int index, double t);
    void composeOrb(const OrbLayers& layers, double t);
    void clipToCircle();
    double glowAngle(const Glow& glow, double t) const;
    void drawGlow(QPainter& painter, const Glow& glow, double t) const;

    std::optional<SizeKey> key_;
    int side_ = 0;
    double pixelsPerPoint_ = 1;
    bool backgroundMade_ = false;
    bool depthGlowsMade_ = false;
    bool blobsMade_ = false;
    bool coreGlowsMade_ = false;
    bool rimMade_ = false;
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
    double blobSigma_ = 0;
    int blobPad_ = 0; // pixels a blob's blur reaches beyond it
    QImage frame_;
    QImage scratch_[2];

    std::optional<SizeKey> shadowKey_;
    QImage shadow_;
    QPoint shadowAt_; // pixels from the square's top-left
};

} // namespace sorv
