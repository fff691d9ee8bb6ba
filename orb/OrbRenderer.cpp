/*
 * Builds each frame of the orb from pictures kept between frames and lays it on the caller's
 * painter. paintOrb forms a key of size, density and configuration, has prepare make what is
 * lacking for it, then composeOrb stacks the layers in frame_ and clipToCircle trims them. The
 * kept glows, blobs and clip rows belong to key_, so cutBlob, glowAngle and drawGlow need prepare
 * to have run first. paintShadow has its own key and picture, so neither paint call depends on the
 * other. Pictures are in pixels with the orb's square at the origin; only the last step places
 * them in the space.
 */
#include "orb/OrbRenderer.h"

#include "orb/Blur.h"
#include "orb/OrbLayout.h"
#include "orb/RealisticShadowModifier.h"
#include "orb/RotatingGlowView.h"
#include "orb/Tint.h"
#include "orb/WavyBlobView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorv {
namespace {

// The fill is needed because a new QImage holds uninitialised pixels.
QImage transparentImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Multiplies the alpha the colour already has: 0.8 at opacity 0.5 becomes 0.4.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

// Scales origin and size alike, which takes a rectangle from points to pixels: (8, 8, 84, 84) at
// factor 2 is (16, 16, 168, 168).
QRectF scaled(const QRectF& rect, double factor) {
    return QRectF(rect.topLeft() * factor, rect.size() * factor);
}

// Three stroked rings, each blurred, added up: their sum blends onto the orb as each of them would. They
// are white, so one channel holds them.
QImage rimRings(int side, const QRectF& square, double pixelsPerPoint) {
    struct Ring {
        double width;
        double blurRadius;
    };
    constexpr Ring rings[] = {{8, 32}, {4, 12}, {1, 4}};
    QImage sum(side, side, QImage::Format_Alpha8);
    sum.fill(0);
    for (const Ring& ring : rings) {
        const double width = ring.width * pixelsPerPoint;
        const double sigma = blur::sigmaForRadius(ring.blurRadius * pixelsPerPoint);
        // Room for the part of the stroke beyond the square; the blur takes what lies past the
        // picture's edges as transparent, which this room is.
        const int pad = static_cast<int>(std::ceil(width / 2)) + 2;
        // At 2 pixels per point the widest ring is 16 pixels, so pad is 8 + 2 = 10 and the picture
        // grows by 20 in width and height.
        QImage image(side + 2 * pad, side + 2 * pad, QImage::Format_Alpha8);
        image.fill(0);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF circle = square.translated(pad, pad);
            // Full strength at the bottom of the circle, fading to nothing at the top.
            QLinearGradient gradient(QPointF(circle.center().x(), circle.bottom()),
                                     QPointF(circle.center().x(), circle.top()));
            gradient.setColorAt(0, Qt::white);
            gradient.setColorAt(1, QColor(255, 255, 255, 0));
            QPen pen(QBrush(gradient), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
            pen.setMiterLimit(10);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawEllipse(circle);
        }
        blur::gaussianBlur(image, sigma);
        for (int y = 0; y < side; ++y) {
            uchar* out = sum.scanLine(y);
            // Skips the padding, so that (pad, pad) of the ring falls on (0, 0) of the sum. Where
            // rings overlap the sum stops at 255 instead of wrapping round the byte.
            const uchar* in = image.constScanLine(y + pad) + pad;
            for (int x = 0; x < side; ++x) {
                out[x] = static_cast<uchar>(std::min(255, out[x] + in[x]));
            }
        }
    }
    return tint::tinted(sum, Qt::white);
}

// The smallest rectangle outside which the Alpha8 image is wholly transparent.
QRect visibleBounds(const QImage& image) {
    const int width = image.width();
    const int height = image.height();
    // The start values are inverted so that the first visible row replaces them; bottom stays -1
    // if there is none.
    int top = height;
    int bottom = -1;
    int left = width;
    int right = -1;
    for (int y = 0; y < height; ++y) {
        const uchar* line = image.constScanLine(y);
        int first = 0;
        while (first < width && line[first] == 0) {
            ++first;
        }
        if (first == width) {
            continue;
        }
        int last = width - 1;
        // The pixel at first is not zero, so this scan stops there at the latest and needs no
        // bound check.
        while (line[last] == 0) {
            --last;
        }
        top = std::min(top, y);
        bottom = y;
        left = std::min(left, first);
        right = std::max(right, last);
    }
    return bottom < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// Runs `draw` once for each band of `bandRows` rows of `rect`, clipped to it. Qt's raster engine hands a
// drawing of many spans to a pool of threads, whose start-up costs a small picture more than it saves;
// bands stay below that: an image drawn is a span a row, an antialiased outline several.
template <class Draw> void inBands(QPainter& painter, const QRect& rect, int bandRows, Draw&& draw) {
    // 150 rows in bands of 64 give 64, 64 and 22. The clip is set in the painter's current
    // coordinates, so draw must leave the transform as it found it. Clipping is off afterwards, so
    // this suits only painters without a clip of their own.
    for (int top = rect.top(); top <= rect.bottom(); top += bandRows) {
        painter.setClipRect(
            QRect(rect.left(), top, rect.width(), std::min(bandRows, rect.bottom() + 1 - top)));
        draw();
    }
    painter.setClipping(false);
}

// Draws an image unscaled, in strips short enough for the raster engine to keep them on this thread; the
// painter's clip, such as a widget's repainted region, stays as it is.
void drawInStrips(QPainter& painter, QPoint at, const QImage& image) {
    constexpr int stripRows = 64;
    for (int top = 0; top < image.height(); top += stripRows) {
        painter.drawImage(at + QPoint(0, top), image,
                          QRect(0, top, image.width(), std::min(stripRows, image.height() - top)));
    }
}

// QTransform applies the last call first: a point is moved so that the centre is the origin,
// turned, then moved back. Positive degrees turn clockwise on screen, as y points down.
QTransform turnAbout(double centre, double degrees) {
    QTransform transform;
    transform.translate(centre, centre);
    transform.rotate(degrees);
    transform.translate(-centre, -centre);
    return transform;
}

} // namespace

// Draws the visible part at its place in the whole picture, under a turn about the orb's centre.
// The painter's transform is replaced and then reset, not saved, so the painter must have none of
// its own; the reset also keeps the next band's clip unturned.
void OrbRenderer::drawGlow(QPainter& painter, const Glow& glow, double t) const {
    if (glow.visible.isNull()) {
        return;
    }
    painter.setTransform(turnAbout(side_ / 2.0, glowAngle(glow, t)));
    painter.drawImage(glow.visibleAt, glow.visible);
    painter.resetTransform();
}

// Reads the speed from key_, which prepare must have set. A rate of 0.75 at speed 60 is 45 degrees
// a second, with the fixed turn added on top.
double OrbRenderer::glowAngle(const Glow& glow, double t) const {
    return RotatingGlowView::angle(t, glow.rate * key_->config.speed(), glow.direction) + glow.turn;
}

// The side is rounded to whole pixels and the density taken back from it, so that lengths in
// points fill the rounded square: 33 points at 1.25 are 41.25, so n is 41 and the density 41 / 33,
// about 1.242. A zero size keeps the device's ratio instead of dividing by zero.
OrbRenderer::SizeKey OrbRenderer::keyFor(QSizeF space, double devicePixelRatio,
                                         const OrbConfiguration& config) const {
    const double size = OrbLayout::of(space).size;
    const int n = std::max(0, static_cast<int>(std::lround(size * devicePixelRatio)));
    // Lengths in pixels of the square as it is drawn.
    return {n, size > 0 ? n / size : devicePixelRatio, config};
}

void OrbRenderer::prepare(const SizeKey& key, const OrbLayers& layers) {
    // The layers are not part of the key: another mode at the same size and configuration keeps
    // what exists and adds what is missing. A new key must clear the flags too, since they alone
    // decide whether a picture is made again.
    if (!key_ || !(*key_ == key)) {
        key_ = key;
        side_ = key.side;
        pixelsPerPoint_ = key.pixelsPerPoint;
        backgroundMade_ = depthGlowsMade_ = blobsMade_ = coreGlowsMade_ = rimMade_ = false;
        background_ = rim_ = QImage();
        depthGlowA_ = depthGlowB_ = coreGlowA_ = coreGlowB_ = {};
        blobs_[0] = blobs_[1] = {};
        const int n = side_;
        clip_ = QImage();
        if (n > 0) {
            clip_ = transparentImage(n);
            QPainter painter(&clip_);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(QRectF(0, 0, n, n));
        }
        clipRows_.clear();
        for (int y = 0; y < clip_.height(); ++y) {
            const auto* mask = reinterpret_cast<const QRgb*>(clip_.constScanLine(y));
            // Alphas 0, 0, 90, 255, 255, 255, 90, 0 give left 2, innerLeft 3, innerRight 6 and
            // right 7. A row with no opaque pixel runs innerLeft, innerRight and right to n, so
            // all from left on counts as edge; a wholly transparent row has all four at n.
            ClipRow row{0, 0, 0, 0};
            int x = 0;
            while (x < n && qAlpha(mask[x]) == 0) {
                ++x;
            }
            row.left = row.innerLeft = row.innerRight = row.right = x;
            if (x < n) {
                while (x < n && qAlpha(mask[x]) < 255) {
                    ++x;
                }
                row.innerLeft = row.innerRight = x;
                while (x < n && qAlpha(mask[x]) == 255) {
                    ++x;
                }
                row.innerRight = std::max(row.innerLeft, x);
                int right = n;
                while (right > x && qAlpha(mask[right - 1]) == 0) {
                    --right;
                }
                row.right = right;
            }
            clipRows_.push_back(row);
        }
        // Reused by each frame of this key. It has the background's size and format, which the
        // plain memory copy in composeOrb relies on.
        frame_ = n > 0 ? transparentImage(n) : QImage();
        scratch_[0] = scratch_[1] = QImage();
    }
    const int n = side_;
    // A tiny size can round to zero pixels and give a density of 0; leaving here keeps n / px from
    // being computed then.
    if (n <= 0) {
        return;
    }
    const OrbConfiguration& config = key.config;
    const double px = pixelsPerPoint_;
    const double s = n;
    // The layout of the orb's square alone; where the square lies in its space does not matter here.
    const OrbLayout layout = OrbLayout::of(QSizeF(n / px, n / px));

    if (layers.background && !backgroundMade_) {
        background_ = transparentImage(n);
        QPainter painter(&background_);
        painter.fillRect(QRectF(0, 0, s, s),
                         evenGradient(config.backgroundColors(), QPointF(s / 2, s), QPointF(s / 2, 0)));
        backgroundMade_ = true;
    }
    // A glow's crescent, blurred in one channel and then coloured where it is not wholly transparent;
    // each frame only turns it. A blob's glow fills the blob as a brush, so it is kept whole besides.
    const auto makeGlow = [&](const QImage& crescent, QColor color, double blurRadius, double rate,
                              RotationDirection direction, double turn, bool keepWhole = false) {
        QImage alpha = crescent;
        blur::gaussianBlur(alpha, blur::sigmaForRadius(blurRadius));
        Glow glow;
        glow.rate = rate;
        glow.direction = direction;
        glow.turn = turn;
        glow.drawn = true;
        const QRect bounds = visibleBounds(alpha);
        glow.visibleAt = bounds.topLeft();
        if (keepWhole) {
            glow.image = tint::tinted(alpha, color);
        }
        if (!bounds.isEmpty()) {
            glow.visible = keepWhole ? glow.image.copy(bounds) : tint::tinted(alpha.copy(bounds), color);
        }
        return glow;
    };
    // Takes a rectangle in points, as the layout gives it, and returns an alpha picture of the
    // frame's size. The blur radii below are fractions of s and so in pixels already.
    const auto crescentIn = [&](const QRectF& rect) {
        return RotatingGlowView::crescentAlpha(QSize(n, n), scaled(rect, px));
    };
    const QColor glowColor = config.glowColor();
    if (layers.depthGlows && !depthGlowsMade_) {
        // Layers with depth glows also follow showBackground, and that switch and the colours are
        // in the key, so this choice holds for any later mode until the key changes.
        const bool opaqueBackground =
            layers.background && !config.backgroundColors().isEmpty() &&
            std::all_of(config.backgroundColors().begin(), config.backgroundColors().end(),
                        [](const QColor& c) { return c.alpha() == 255; });
        // Slipped in behind what is drawn already, so an opaque background hides it wholly.
        if (!opaqueBackground) {
            depthGlowA_ = makeGlow(crescentIn(layout.depthGlowA), glowColor, 0.06 * s, 0.75,
                                   RotationDirection::counterClockwise, 180);
        }
        // Laid over the background, not behind it, so it is needed even when the first one is left
        // out.
        depthGlowB_ = makeGlow(crescentIn(layout.depthGlowB), withOpacity(glowColor, 0.5), 0.032 * s, 0.25,
                               RotationDirection::clockwise, 180);
        depthGlowsMade_ = true;
    }
    if (layers.wavyBlobs && !blobsMade_) {
        // Both blobs share this crescent over the whole square. They get no blur radius here, as
        // cutBlob blurs them after cutting.
        const QImage whole = crescentIn(QRectF(0, 0, layout.size, layout.size));
        blobs_[0].glow =
            makeGlow(whole, withOpacity(Qt::white, 0.75), 0, 1.5, RotationDirection::clockwise, 0, true);
        blobs_[0].loopFactor = 1.75;
        blobs_[0].shift = layout.wavyBlobShift * px;
        blobs_[1].glow = makeGlow(whole, Qt::white, 0, 0.75, RotationDirection::counterClockwise, 0, true);
        blobs_[1].loopFactor = 2.25;
        blobs_[1].opacity = 0.5;
        blobs_[1].turn = 90;
        blobs_[1].shift = -layout.wavyBlobShift * px;
        blobSigma_ = blur::sigmaForRadius(1 * px);
        const auto radii = blur::gaussianBoxRadii(blobSigma_);
        // The reaches of successive box passes add up, and one more pixel is kept as margin: radii
        // of 1, 1 and 2 give 5.
        blobPad_ = radii[0] + radii[1] + radii[2] + 1;
        scratch_[0] = transparentImage(n);
        scratch_[1] = transparentImage(n);
        blobsMade_ = true;
    }
    if (layers.coreGlows && !coreGlowsMade_) {
        // Held within 0 to 1 so that the product stays a valid alpha: 1.4 counts as 1.
        const double intensity = std::clamp(config.coreGlowIntensity(), 0.0, 1.0);
        const QColor color = withOpacity(glowColor, intensity);
        // Both core glows share one crescent; only their blurs differ.
        const QImage crescent = crescentIn(layout.coreGlows);
        coreGlowA_ = makeGlow(crescent, color, 0.08 * s, 3.0, RotationDirection::clockwise, 0);
        coreGlowB_ = makeGlow(crescent, color, 0.06 * s, 2.3, RotationDirection::clockwise, 0);
        coreGlowsMade_ = true;
    }
    if (layers.rimGlows && !rimMade_) {
        rim_ = rimRings(n, scaled(layout.rimRings, px), px);
        rimMade_ = true;
    }
}

// Leaves shadow_ null when there is nothing to show. The key is stored in that case too, so later
// frames return at once instead of testing again.
void OrbRenderer::prepareShadow(const SizeKey& key) {
    if (shadowKey_ && *shadowKey_ == key) {
        return;
    }
    shadowKey_ = key;
    shadow_ = QImage();
    const int n = key.side;
    const RealisticShadowModifier shadow(key.config.showShadow() ? key.config.backgroundColors()
                                                                 : QList<QColor>{QColor(0, 0, 0, 0)},
                                         OrbLayout::of(QSizeF(n, n) / key.pixelsPerPoint).shadowRadius);
    if (n <= 0 || !shadow.isVisible()) {
        return;
    }
    const QRectF square(0, 0, n, n);
    // Measured from the square's own corner, so shadowAt_ can be negative. Rounding outwards keeps
    // partly covered pixels at the border.
    const QRect canvas = shadow.bounds(square, key.pixelsPerPoint).toAlignedRect();
    shadow_ = shadow.render(canvas, square, key.pixelsPerPoint);
    shadowAt_ = canvas.topLeft();
}

QRect OrbRenderer::cutBlob(int index, double t) {
    const Blob& blob = blobs_[index];
    const double s = side_;
    // The blob's outline filled with the turning glow is the glow masked by the blob.
    const double loop = 60.0 / key_->config.speed() * blob.loopFactor;
    QPainterPath outline =
        WavyBlobView::outline(WavyBlobView::initialPoints(), QSizeF(s, s), WavyBlobView::phase(t, loop));
    // The last call applies first: the outline is turned about the square's centre and only then
    // shifted, so the shift stays vertical even for the blob turned by 90 degrees.
    QTransform place;
    place.translate(0, blob.shift);
    place.translate(s / 2, s / 2);
    place.rotate(blob.turn);
    place.translate(-s / 2, -s / 2);
    outline = place.map(outline);
    // The glow turns about the orb's centre and does not follow the blob's shift or turn.
    const QTransform turn = turnAbout(s / 2, glowAngle(blob.glow, t));
    QBrush brush(blob.glow.image);
    brush.setTransform(turn);

    // Only where the blob and the turned glow meet, with room for the blur, is cleared, blurred and
    // blended.
    QImage& scratch = scratch_[index];
    // The upright box around the turned rectangle; it may be larger than the glow but misses no
    // part of it.
    const QRectF glowBounds = turn.mapRect(QRectF(blob.glow.visibleAt, blob.glow.visible.size()));
    const QRect area = outline.boundingRect()
                           .intersected(glowBounds)
                           .toAlignedRect()
                           .adjusted(-blobPad_, -blobPad_, blobPad_, blobPad_)
                           .intersected(scratch.rect());
    // The padding makes even an empty rectangle non-empty, so a glow with no visible pixels needs
    // its own test.
    if (area.isEmpty() || blob.glow.visible.isNull()) {
        return {};
    }
    // A view on part of the scratch picture, at 4 bytes a pixel, so what is written here lands in
    // scratch. Pixels outside it may still hold an earlier frame, so callers must read only the
    // returned area.
    QImage region(scratch.bits() + area.y() * scratch.bytesPerLine() + area.x() * 4, area.width(),
                  area.height(), scratch.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    region.fill(Qt::transparent);
    {
        // The inner scope ends the painter before the blur works on the same pixels.
        QPainter painter(&region);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        // Lets the outline, the brush and the bands keep the frame's coordinates although the
        // region starts at its own (0, 0).
        painter.translate(-area.topLeft());
        inBands(painter, area, 16, [&] { painter.fillPath(outline, brush); });
    }
    blur::gaussianBlur(region, blobSigma_);
    return area;
}

void OrbRenderer::composeOrb(const OrbLayers& layers, double t) {
    QRect blobAreas[2];
    // Cut before the frame is painted, so the bands below only blend finished pictures. Without
    // blobs both areas stay empty and their step is skipped.
    if (layers.wavyBlobs) {
        blobAreas[0] = cutBlob(0, t);
        blobAreas[1] = cutBlob(1, t);
    }
    if (layers.background) {
        std::memcpy(frame_.bits(), background_.constBits(), static_cast<std::size_t>(frame_.sizeInBytes()));
    } else {
        frame_.fill(Qt::transparent);
    }
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Every step blends pixel by pixel, so the whole stack may be laid band after band.
    inBands(painter, frame_.rect(), 64, [&] {
        // Goes behind the background just copied in; drawn is false when that background is
        // opaque. The lambda runs once per band, so each step sets its own composition mode rather
        // than trusting what the last one left.
        if (layers.depthGlows && depthGlowA_.drawn) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            drawGlow(painter, depthGlowA_, t);
        }
        if (layers.depthGlows) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            drawGlow(painter, depthGlowB_, t);
        }
        for (int i = 0; i < 2; ++i) {
            if (blobAreas[i].isEmpty()) {
                continue;
            }
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.setOpacity(blobs_[i].opacity);
            painter.drawImage(blobAreas[i].topLeft(), scratch_[i], blobAreas[i]);
            // Put back for the later steps and the next band, which share this painter.
            painter.setOpacity(1);
        }
        if (layers.coreGlows) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            drawGlow(painter, coreGlowA_, t);
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            drawGlow(painter, coreGlowB_, t);
        }
        if (layers.rimGlows) {
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.drawImage(0, 0, rim_);
        }
    });
    // Ended first, because clipToCircle writes to the frame's memory directly. Clipping last trims
    // all layers by one mask.
    painter.end();
    clipToCircle();
}

// Only the circle's antialiased edge needs arithmetic: outside it is cleared, inside left as it is.
void OrbRenderer::clipToCircle() {
    const auto scale = [](QRgb pixel, int alpha) {
        const auto mul = [alpha](unsigned channel) {
            // Rounded division by 255 without dividing: channel 200 at alpha 128 gives x = 25728,
            // then (25728 + 100) >> 8 = 100. All four channels are scaled because the pixels are
            // premultiplied.
            const unsigned x = channel * static_cast<unsigned>(alpha) + 128;
            return (x + (x >> 8)) >> 8;
        };
        return mul(pixel & 0xff) | mul((pixel >> 8) & 0xff) << 8 | mul((pixel >> 16) & 0xff) << 16 |
               mul(pixel >> 24) << 24;
    };
    for (int y = 0; y < frame_.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(frame_.scanLine(y));
        const auto* mask = reinterpret_cast<const QRgb*>(clip_.constScanLine(y));
        const ClipRow& row = clipRows_[static_cast<std::size_t>(y)];
        // For a row with left at n the first fill clears the whole line, and the second fill and
        // both edge spans are empty.
        std::fill(line, line + row.left, 0u);
        std::fill(line + row.right, line + frame_.width(), 0u);
        for (const auto& [from, to] :
             {std::pair(row.left, row.innerLeft), std::pair(row.innerRight, row.right)}) {
            for (int x = from; x < to; ++x) {
                line[x] = scale(line[x], qAlpha(mask[x]));
            }
        }
    }
}

void OrbRenderer::paintOrb(QPainter& painter, QSizeF space, double devicePixelRatio,
                           const OrbConfiguration& config, OrbLayerMode mode, double t) {
    const OrbLayers layers = OrbLayers::of(config, mode);
    prepare(keyFor(space, devicePixelRatio, config), layers);
    if (side_ <= 0) {
        return;
    }
    composeOrb(layers, t);
    const QRectF square = OrbLayout::of(space).square;
    painter.save();
    // Cancels the device's scale so that one frame pixel covers one device pixel. The corner is
    // rounded to match: a 101 by 60 space at ratio 1.5 has its square at x = 20.5, so 30.75
    // becomes 31.
    painter.scale(1 / devicePixelRatio, 1 / devicePixelRatio);
    drawInStrips(painter,
                 QPoint(static_cast<int>(std::lround(square.x() * devicePixelRatio)),
                        static_cast<int>(std::lround(square.y() * devicePixelRatio))),
                 frame_);
    painter.restore();
}

void OrbRenderer::paintShadow(QPainter& painter, QSizeF space, double devicePixelRatio,
                              const OrbConfiguration& config) {
    // No time is passed, as the shadow does not move; it is rendered again only when size, density
    // or configuration changes.
    prepareShadow(keyFor(space, devicePixelRatio, config));
    if (shadow_.isNull()) {
        return;
    }
    const QRectF square = OrbLayout::of(space).square;
    painter.save();
    painter.scale(1 / devicePixelRatio, 1 / devicePixelRatio);
    // The square's corner is rounded just as in paintOrb and the whole-pixel offset added
    // afterwards, so shadow and orb stay aligned.
    drawInStrips(painter,
                 QPoint(static_cast<int>(std::lround(square.x() * devicePixelRatio)),
                        static_cast<int>(std::lround(square.y() * devicePixelRatio))) +
                     shadowAt_,
                 shadow_);
    painter.restore();
}

// Needs no renderer and no kept picture. It measures from the square's place within the space, so
// the centring offset is included, and gives an empty rectangle when there is no orb or no visible
// shadow.
QRectF OrbRenderer::shadowBounds(QSizeF space, const OrbConfiguration& config) {
    const OrbLayout layout = OrbLayout::of(space);
    const RealisticShadowModifier shadow(config.showShadow() ? config.backgroundColors()
                                                             : QList<QColor>{QColor(0, 0, 0, 0)},
                                         layout.shadowRadius);
    if (layout.size <= 0 || !shadow.isVisible()) {
        return {};
    }
    // In points; a point more each way covers the rounding to pixels at any density.
    return shadow.bounds(layout.square, 1).adjusted(-1, -1, 1, 1);
}

} // namespace sorv
