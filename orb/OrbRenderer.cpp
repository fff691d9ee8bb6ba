#include "orb/OrbRenderer.h"

#include "orb/Blur.h"
#include "orb/OrbLayers.h"
#include "orb/OrbLayout.h"
#include "orb/RealisticShadowModifier.h"
#include "orb/RotatingGlowView.h"
#include "orb/WavyBlobView.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace sorv {
namespace {

QImage transparentImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

QRectF scaled(const QRectF& rect, double factor) {
    return QRectF(rect.topLeft() * factor, rect.size() * factor);
}

QImage faded(const QImage& image, double opacity) {
    if (opacity >= 1) {
        return image;
    }
    QImage result(image.size(), image.format());
    result.fill(Qt::transparent);
    if (opacity > 0) {
        QPainter painter(&result);
        painter.setOpacity(opacity);
        painter.drawImage(0, 0, image);
    }
    return result;
}

// Three stroked rings, each blurred, added up: their sum blends onto the orb as each of them would.
QImage rimRings(int side, const QRectF& square, double pixelsPerPoint) {
    struct Ring {
        double width;
        double blurRadius;
    };
    constexpr Ring rings[] = {{8, 32}, {4, 12}, {1, 4}};
    QImage sum = transparentImage(side);
    QPainter sumPainter(&sum);
    sumPainter.setCompositionMode(QPainter::CompositionMode_Plus);
    for (const Ring& ring : rings) {
        const double width = ring.width * pixelsPerPoint;
        const double sigma = blur::sigmaForRadius(ring.blurRadius * pixelsPerPoint);
        // Room around the square, since the stroke and its blur reach beyond it.
        const int pad = static_cast<int>(std::ceil(width / 2 + 3 * sigma)) + 2;
        QImage image(side + 2 * pad, side + 2 * pad, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            const QRectF circle = square.translated(pad, pad);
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
        sumPainter.drawImage(-pad, -pad, image);
    }
    return sum;
}

// The smallest rectangle outside which the image is wholly transparent.
QRect visibleBounds(const QImage& image) {
    int top = image.height();
    int bottom = -1;
    int left = image.width();
    int right = -1;
    for (int y = 0; y < image.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        int first = 0;
        while (first < image.width() && line[first] == 0) {
            ++first;
        }
        if (first == image.width()) {
            continue;
        }
        int last = image.width() - 1;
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

// Runs `draw` once for each band of rows of `rect`, clipped to it. Qt's raster engine hands a drawing
// of many rows to a pool of threads, whose start-up costs a small picture more than it saves; bands
// stay below that.
template <class Draw> void inBands(QPainter& painter, const QRect& rect, Draw&& draw) {
    constexpr int bandRows = 64;
    for (int top = rect.top(); top <= rect.bottom(); top += bandRows) {
        painter.setClipRect(
            QRect(rect.left(), top, rect.width(), std::min(bandRows, rect.bottom() + 1 - top)));
        draw();
    }
    painter.setClipping(false);
}

QTransform turnAbout(double centre, double degrees) {
    QTransform transform;
    transform.translate(centre, centre);
    transform.rotate(degrees);
    transform.translate(-centre, -centre);
    return transform;
}

} // namespace

void OrbRenderer::Glow::keepVisiblePart() {
    const QRect bounds = visibleBounds(image);
    visibleAt = bounds.topLeft();
    visible = bounds.isEmpty() ? QImage() : image.copy(bounds);
}

void OrbRenderer::drawGlow(QPainter& painter, const Glow& glow, double t) const {
    if (glow.visible.isNull()) {
        return;
    }
    painter.setTransform(turnAbout(side_ / 2.0, glowAngle(glow, t)));
    painter.drawImage(glow.visibleAt, glow.visible);
    painter.resetTransform();
}

double OrbRenderer::glowAngle(const Glow& glow, double t) const {
    return RotatingGlowView::angle(t, glow.rate * key_->config.speed(), glow.direction) + glow.turn;
}

void OrbRenderer::prepare(const Key& key) {
    key_ = key;
    const double dpr = key.devicePixelRatio;
    const OrbConfiguration& config = key.config;
    const OrbLayout layout = OrbLayout::of(key.space);
    const OrbLayers layers = OrbLayers::of(config, key.mode);
    const int n = std::max(0, static_cast<int>(std::lround(layout.size * dpr)));
    side_ = n;
    origin_ = QPoint(static_cast<int>(std::lround(layout.square.x() * dpr)),
                     static_cast<int>(std::lround(layout.square.y() * dpr)));
    // Lengths in pixels of the square as it is drawn.
    const double px = layout.size > 0 ? n / layout.size : dpr;
    const double s = n;

    const QSize spacePixels(static_cast<int>(std::lround(key.space.width() * dpr)),
                            static_cast<int>(std::lround(key.space.height() * dpr)));
    const RealisticShadowModifier shadow(config.showShadow() ? config.backgroundColors()
                                                             : QList<QColor>{QColor(0, 0, 0, 0)},
                                         layout.shadowRadius);
    shadow_ = shadow.isVisible() && n > 0 ? shadow.render(spacePixels, QRectF(origin_, QSizeF(n, n)), px)
                                          : QImage();

    background_ = QImage();
    if (layers.background && n > 0) {
        background_ = transparentImage(n);
        QPainter painter(&background_);
        painter.fillRect(QRectF(0, 0, s, s),
                         evenGradient(config.backgroundColors(), QPointF(s / 2, s), QPointF(s / 2, 0)));
    }
    const bool opaqueBackground =
        layers.background && !config.backgroundColors().isEmpty() &&
        std::all_of(config.backgroundColors().begin(), config.backgroundColors().end(),
                    [](const QColor& c) { return c.alpha() == 255; });

    // A glow's crescent, blurred and faded once; each frame only turns it.
    const auto makeGlow = [&](const QRectF& rect, QColor color, double blurRadius, double opacity,
                              double rate, RotationDirection direction, double turn) {
        QImage image = RotatingGlowView::crescent(QSize(n, n), scaled(rect, px), color);
        blur::gaussianBlur(image, blur::sigmaForRadius(blurRadius));
        Glow glow;
        glow.image = faded(image, opacity);
        glow.rate = rate;
        glow.direction = direction;
        glow.turn = turn;
        glow.drawn = true;
        glow.keepVisiblePart();
        return glow;
    };
    const QColor glowColor = config.glowColor();
    depthGlowA_ = {};
    depthGlowB_ = {};
    coreGlowA_ = {};
    coreGlowB_ = {};
    blobs_[0] = {};
    blobs_[1] = {};
    blobsDrawn_ = false;
    if (n > 0 && layers.depthGlows) {
        // Slipped in behind what is drawn already, so an opaque background hides it wholly.
        if (!opaqueBackground) {
            depthGlowA_ = makeGlow(layout.depthGlowA, glowColor, 0.06 * s, 1, 0.75,
                                   RotationDirection::counterClockwise, 180);
        }
        depthGlowB_ = makeGlow(layout.depthGlowB, withOpacity(glowColor, 0.5), 0.032 * s, 1, 0.25,
                               RotationDirection::clockwise, 180);
    }
    if (n > 0 && layers.wavyBlobs) {
        const QRectF whole(0, 0, layout.size, layout.size);
        blobs_[0].glow =
            makeGlow(whole, withOpacity(Qt::white, 0.75), 0, 1, 1.5, RotationDirection::clockwise, 0);
        blobs_[0].loopFactor = 1.75;
        blobs_[0].shift = layout.wavyBlobShift * px;
        blobs_[1].glow = makeGlow(whole, Qt::white, 0, 1, 0.75, RotationDirection::counterClockwise, 0);
        blobs_[1].loopFactor = 2.25;
        blobs_[1].opacity = 0.5;
        blobs_[1].turn = 90;
        blobs_[1].shift = -layout.wavyBlobShift * px;
        blobsDrawn_ = true;
        blobSigma_ = blur::sigmaForRadius(1 * px);
        const auto radii = blur::gaussianBoxRadii(blobSigma_);
        blobPad_ = radii[0] + radii[1] + radii[2] + 1;
    }
    if (n > 0 && layers.coreGlows) {
        const double intensity = std::clamp(config.coreGlowIntensity(), 0.0, 1.0);
        coreGlowA_ =
            makeGlow(layout.coreGlows, glowColor, 0.08 * s, intensity, 3.0, RotationDirection::clockwise, 0);
        coreGlowB_ =
            makeGlow(layout.coreGlows, glowColor, 0.06 * s, intensity, 2.3, RotationDirection::clockwise, 0);
    }
    rim_ = layers.rimGlows && n > 0 ? rimRings(n, scaled(layout.rimRings, px), px) : QImage();

    clip_ = QImage();
    if (n > 0) {
        clip_ = transparentImage(n);
        QPainter painter(&clip_);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(QRectF(0, 0, s, s));
    }
    clipRows_.clear();
    for (int y = 0; y < clip_.height(); ++y) {
        const auto* mask = reinterpret_cast<const QRgb*>(clip_.constScanLine(y));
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
    frame_ = n > 0 ? transparentImage(n) : QImage();
    scratch_[0] = n > 0 ? transparentImage(n) : QImage();
    scratch_[1] = scratch_[0].copy();
}

QRect OrbRenderer::cutBlob(int index, double t) {
    const Blob& blob = blobs_[index];
    const double s = side_;
    // The blob's outline filled with the turning glow is the glow masked by the blob.
    const double loop = 60.0 / key_->config.speed() * blob.loopFactor;
    QPainterPath outline =
        WavyBlobView::outline(WavyBlobView::initialPoints(), QSizeF(s, s), WavyBlobView::phase(t, loop));
    QTransform place;
    place.translate(0, blob.shift);
    place.translate(s / 2, s / 2);
    place.rotate(blob.turn);
    place.translate(-s / 2, -s / 2);
    outline = place.map(outline);
    const QTransform turn = turnAbout(s / 2, glowAngle(blob.glow, t));
    QBrush brush(blob.glow.image);
    brush.setTransform(turn);

    // Only where the blob and the turned glow meet, with room for the blur, is cleared, blurred and
    // blended.
    QImage& scratch = scratch_[index];
    const QRectF glowBounds = turn.mapRect(QRectF(blob.glow.visibleAt, blob.glow.visible.size()));
    const QRect area = outline.boundingRect()
                           .intersected(glowBounds)
                           .toAlignedRect()
                           .adjusted(-blobPad_, -blobPad_, blobPad_, blobPad_)
                           .intersected(scratch.rect());
    if (area.isEmpty() || blob.glow.visible.isNull()) {
        return {};
    }
    QImage region(scratch.bits() + area.y() * scratch.bytesPerLine() + area.x() * 4, area.width(),
                  area.height(), scratch.bytesPerLine(), QImage::Format_ARGB32_Premultiplied);
    region.fill(Qt::transparent);
    {
        QPainter painter(&region);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        painter.translate(-area.topLeft());
        inBands(painter, area, [&] { painter.fillPath(outline, brush); });
    }
    blur::gaussianBlur(region, blobSigma_);
    return area;
}

void OrbRenderer::composeOrb(double t) {
    QRect blobAreas[2];
    if (blobsDrawn_) {
        blobAreas[0] = cutBlob(0, t);
        blobAreas[1] = cutBlob(1, t);
    }
    if (!background_.isNull()) {
        std::memcpy(frame_.bits(), background_.constBits(), static_cast<std::size_t>(frame_.sizeInBytes()));
    } else {
        frame_.fill(Qt::transparent);
    }
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // Every step blends pixel by pixel, so the whole stack may be laid band after band.
    inBands(painter, frame_.rect(), [&] {
        if (depthGlowA_.drawn) {
            painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
            drawGlow(painter, depthGlowA_, t);
        }
        if (depthGlowB_.drawn) {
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
            painter.setOpacity(1);
        }
        if (coreGlowA_.drawn) {
            painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
            drawGlow(painter, coreGlowA_, t);
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            drawGlow(painter, coreGlowB_, t);
        }
        if (!rim_.isNull()) {
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.drawImage(0, 0, rim_);
        }
    });
    painter.end();
    clipToCircle();
}

// Only the circle's antialiased edge needs arithmetic: outside it is cleared, inside left as it is.
void OrbRenderer::clipToCircle() {
    const auto scale = [](QRgb pixel, int alpha) {
        const auto mul = [alpha](unsigned channel) {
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

void OrbRenderer::paint(QPainter& painter, QSizeF space, double devicePixelRatio,
                        const OrbConfiguration& config, OrbLayerMode mode, double t) {
    const Key key{space, devicePixelRatio, config, mode};
    if (!key_ || !(*key_ == key)) {
        prepare(key);
    }
    if (side_ <= 0) {
        return;
    }
    composeOrb(t);
    painter.save();
    painter.scale(1 / devicePixelRatio, 1 / devicePixelRatio);
    if (!shadow_.isNull()) {
        painter.drawImage(0, 0, shadow_);
    }
    painter.drawImage(origin_, frame_);
    painter.restore();
}

QImage OrbRenderer::render(QSizeF space, double devicePixelRatio, const OrbConfiguration& config,
                           OrbLayerMode mode, double t) {
    QImage image(static_cast<int>(std::lround(space.width() * devicePixelRatio)),
                 static_cast<int>(std::lround(space.height() * devicePixelRatio)),
                 QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(devicePixelRatio);
    QPainter painter(&image);
    paint(painter, space, devicePixelRatio, config, mode, t);
    return image;
}

} // namespace sorv
