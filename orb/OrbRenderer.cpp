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

void drawTurned(QPainter& painter, const QImage& image, double degrees) {
    const double c = image.width() / 2.0;
    painter.save();
    painter.translate(c, c);
    painter.rotate(degrees);
    painter.translate(-c, -c);
    painter.drawImage(0, 0, image);
    painter.restore();
}

} // namespace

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
    shadow_ = shadow.isVisible() && n > 0
                  ? shadow.render(spacePixels, QRectF(origin_, QSizeF(n, n)), px)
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

    const auto makeGlow = [&](const QRectF& rect, QColor color, double blurRadius, double opacity) {
        QImage image = RotatingGlowView::crescent(QSize(n, n), scaled(rect, px), color);
        blur::gaussianBlur(image, blur::sigmaForRadius(blurRadius));
        return faded(image, opacity);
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
            depthGlowA_ = {makeGlow(layout.depthGlowA, glowColor, 0.06 * s, 1), 0.75,
                           RotationDirection::counterClockwise, 180, true};
        }
        depthGlowB_ = {makeGlow(layout.depthGlowB, withOpacity(glowColor, 0.5), 0.032 * s, 1), 0.25,
                       RotationDirection::clockwise, 180, true};
    }
    if (n > 0 && layers.wavyBlobs) {
        const QRectF whole(0, 0, layout.size, layout.size);
        blobs_[0] = {{makeGlow(whole, withOpacity(Qt::white, 0.75), 0, 1), 1.5, RotationDirection::clockwise, 0,
                      true},
                     1.75,
                     1,
                     0,
                     layout.wavyBlobShift * px};
        blobs_[1] = {{makeGlow(whole, Qt::white, 0, 1), 0.75, RotationDirection::counterClockwise, 0, true},
                     2.25,
                     0.5,
                     90,
                     -layout.wavyBlobShift * px};
        blobsDrawn_ = true;
        blobSigma_ = blur::sigmaForRadius(1 * px);
    }
    if (n > 0 && layers.coreGlows) {
        const double intensity = std::clamp(config.coreGlowIntensity(), 0.0, 1.0);
        coreGlowA_ = {makeGlow(layout.coreGlows, glowColor, 0.08 * s, intensity), 3.0, RotationDirection::clockwise,
                      0, true};
        coreGlowB_ = {makeGlow(layout.coreGlows, glowColor, 0.06 * s, intensity), 2.3, RotationDirection::clockwise,
                      0, true};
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
    frame_ = n > 0 ? transparentImage(n) : QImage();
    scratch_ = n > 0 ? transparentImage(n) : QImage();
}

void OrbRenderer::composeOrb(double t) {
    const double s = side_;
    if (!background_.isNull()) {
        std::memcpy(frame_.bits(), background_.constBits(), static_cast<std::size_t>(frame_.sizeInBytes()));
    } else {
        frame_.fill(Qt::transparent);
    }
    QPainter painter(&frame_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);

    if (depthGlowA_.drawn) {
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOver);
        drawTurned(painter, depthGlowA_.image, glowAngle(depthGlowA_, t));
    }
    if (depthGlowB_.drawn) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawTurned(painter, depthGlowB_.image, glowAngle(depthGlowB_, t));
    }
    if (blobsDrawn_) {
        const WavyBlobView::Points points = WavyBlobView::initialPoints();
        for (const Blob& blob : blobs_) {
            // The blob's outline filled with the turning glow is the glow masked by the blob.
            const double loop = 60.0 / key_->config.speed() * blob.loopFactor;
            QPainterPath outline = WavyBlobView::outline(points, QSizeF(s, s), WavyBlobView::phase(t, loop));
            QTransform place;
            place.translate(0, blob.shift);
            place.translate(s / 2, s / 2);
            place.rotate(blob.turn);
            place.translate(-s / 2, -s / 2);
            outline = place.map(outline);
            QTransform turn;
            turn.translate(s / 2, s / 2);
            turn.rotate(glowAngle(blob.glow, t));
            turn.translate(-s / 2, -s / 2);
            QBrush brush(blob.glow.image);
            brush.setTransform(turn);

            scratch_.fill(Qt::transparent);
            {
                QPainter blobPainter(&scratch_);
                blobPainter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
                blobPainter.fillPath(outline, brush);
            }
            blur::gaussianBlur(scratch_, blobSigma_);
            painter.setCompositionMode(QPainter::CompositionMode_Plus);
            painter.setOpacity(blob.opacity);
            painter.drawImage(0, 0, scratch_);
            painter.setOpacity(1);
        }
    }
    if (coreGlowA_.drawn) {
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        drawTurned(painter, coreGlowA_.image, glowAngle(coreGlowA_, t));
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        drawTurned(painter, coreGlowB_.image, glowAngle(coreGlowB_, t));
    }
    if (!rim_.isNull()) {
        painter.setCompositionMode(QPainter::CompositionMode_Plus);
        painter.drawImage(0, 0, rim_);
    }
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(0, 0, clip_);
}

void OrbRenderer::paint(QPainter& painter, QSizeF space, double devicePixelRatio, const OrbConfiguration& config,
                        OrbLayerMode mode, double t) {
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

QImage OrbRenderer::render(QSizeF space, double devicePixelRatio, const OrbConfiguration& config, OrbLayerMode mode,
                           double t) {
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
