#include "orb/RealisticShadowModifier.h"

#include "orb/Blur.h"
#include "orb/Tint.h"

#include <QLinearGradient>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

QLinearGradient evenGradient(const QList<QColor>& colors, QPointF from, QPointF to) {
    QLinearGradient gradient(from, to);
    const auto count = colors.size();
    for (qsizetype i = 0; i < count; ++i) {
        gradient.setColorAt(count == 1 ? 0.0 : static_cast<double>(i) / static_cast<double>(count - 1),
                            colors[i]);
    }
    return gradient;
}

RealisticShadowModifier::RealisticShadowModifier(QList<QColor> colors, double radius)
    : colors_(std::move(colors)), radius_(radius) {}

std::array<RealisticShadowModifier::Layer, 2> RealisticShadowModifier::layers() const {
    return {{{3 * radius_, 0.3, 0.75 * radius_}, {0.75 * radius_, 0.5, 0.5 * radius_}}};
}

bool RealisticShadowModifier::isVisible() const {
    return std::any_of(colors_.begin(), colors_.end(), [](const QColor& c) { return c.alpha() > 0; });
}

namespace {

// How far past its picture a blur of this standard deviation leaves anything, in pixels.
int blurReach(double sigma) {
    const auto radii = blur::gaussianBoxRadii(sigma);
    return radii[0] + radii[1] + radii[2] + 1;
}

QRectF inscribedSquare(const QRectF& content) {
    const double d = std::min(content.width(), content.height());
    return QRectF(content.center() - QPointF(d / 2, d / 2), QSizeF(d, d));
}

QColor mix(const QColor& a, const QColor& b, double f) {
    return QColor::fromRgbF(static_cast<float>(a.redF() + (b.redF() - a.redF()) * f),
                            static_cast<float>(a.greenF() + (b.greenF() - a.greenF()) * f),
                            static_cast<float>(a.blueF() + (b.blueF() - a.blueF()) * f),
                            static_cast<float>(a.alphaF() + (b.alphaF() - a.alphaF()) * f));
}

// The gradient's colour at `f`, 0 at the first colour, 1 at the last, its stops evenly spaced.
QColor colourAt(const QList<QColor>& colors, double f) {
    if (colors.size() == 1) {
        return colors.front();
    }
    const double position = std::clamp(f, 0.0, 1.0) * static_cast<double>(colors.size() - 1);
    const auto index = std::min(static_cast<qsizetype>(position), colors.size() - 2);
    return mix(colors[index], colors[index + 1], position - static_cast<double>(index));
}

} // namespace

QRectF RealisticShadowModifier::bounds(const QRectF& content, double pixelsPerPoint) const {
    const QRectF circle = inscribedSquare(content);
    QRectF all;
    for (const Layer& layer : layers()) {
        const double reach = blurReach(blur::sigmaForRadius(layer.blurRadius * pixelsPerPoint));
        all |= circle.translated(0, layer.offsetY * pixelsPerPoint).adjusted(-reach, -reach, reach, reach);
    }
    return all;
}

QImage RealisticShadowModifier::render(const QRect& canvas, const QRectF& content,
                                       double pixelsPerPoint) const {
    QImage image(canvas.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const QRectF square = inscribedSquare(content);
    if (!isVisible() || square.width() <= 0) {
        return image;
    }
    bool drawn = false;
    for (const Layer& layer : layers()) {
        const double sigma = blur::sigmaForRadius(layer.blurRadius * pixelsPerPoint);
        const double reach = blurReach(sigma);
        const QRectF circle = square.translated(0, layer.offsetY * pixelsPerPoint);
        const QRect area = circle.adjusted(-reach, -reach, reach, reach).toAlignedRect();
        // The gradient runs from row to row only, so the circle is blurred along its rows in one channel,
        // each row then takes its colour, and only the blur along the columns is done in colour.
        QImage disc(area.size(), QImage::Format_Alpha8);
        disc.fill(0);
        {
            QPainter painter(&disc);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Qt::white);
            painter.drawEllipse(circle.translated(-area.topLeft()));
        }
        blur::gaussianBlurRows(disc, sigma);
        // The first layer that fits the canvas is made in place, its opacity in its colours; a later one
        // is made apart and blended over it.
        const QRect inCanvas = area.translated(-canvas.topLeft());
        const bool inPlace = !drawn && image.rect().contains(inCanvas);
        QImage shadow =
            inPlace
                ? QImage(image.bits() + inCanvas.y() * image.bytesPerLine() + inCanvas.x() * 4, area.width(),
                         area.height(), image.bytesPerLine(), QImage::Format_ARGB32_Premultiplied)
                : QImage(area.size(), QImage::Format_ARGB32_Premultiplied);
        const double opacity = inPlace ? layer.opacity : 1.0;
        for (int y = 0; y < area.height(); ++y) {
            const double rowCentre = area.top() + y + 0.5;
            // 0 at the bottom of the circle, 1 at its top.
            const double f = (circle.bottom() - rowCentre) / circle.height();
            QColor colour = colourAt(colors_, f);
            colour.setAlphaF(static_cast<float>(colour.alphaF() * opacity));
            tint::tintRow(reinterpret_cast<QRgb*>(shadow.scanLine(y)), disc.constScanLine(y), area.width(),
                          qPremultiply(colour.rgba()));
        }
        blur::gaussianBlurColumns(shadow, sigma);
        if (!inPlace) {
            QPainter canvasPainter(&image);
            canvasPainter.setOpacity(layer.opacity);
            canvasPainter.drawImage(inCanvas.topLeft(), shadow);
        }
        drawn = true;
    }
    return image;
}

} // namespace sorv
