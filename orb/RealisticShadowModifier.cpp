#include "orb/RealisticShadowModifier.h"

#include "orb/Blur.h"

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

QImage RealisticShadowModifier::render(QSize canvas, const QRectF& content, double pixelsPerPoint) const {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double d = std::min(content.width(), content.height());
    if (!isVisible() || d <= 0) {
        return image;
    }
    QPainter canvasPainter(&image);
    for (const Layer& layer : layers()) {
        const double sigma = blur::sigmaForRadius(layer.blurRadius * pixelsPerPoint);
        const double offset = layer.offsetY * pixelsPerPoint;
        // Drawn with room around it, so that the blur also sees what falls beyond the canvas.
        const int pad = static_cast<int>(std::ceil(3 * sigma + std::abs(offset))) + 2;
        QImage shadow(canvas.width() + 2 * pad, canvas.height() + 2 * pad,
                      QImage::Format_ARGB32_Premultiplied);
        shadow.fill(Qt::transparent);
        {
            QPainter painter(&shadow);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(Qt::NoPen);
            const QRectF circle(content.center() - QPointF(d / 2, d / 2) + QPointF(pad, pad + offset),
                                QSizeF(d, d));
            painter.setBrush(evenGradient(colors_, QPointF(circle.center().x(), circle.bottom()),
                                          QPointF(circle.center().x(), circle.top())));
            painter.drawEllipse(circle);
        }
        blur::gaussianBlur(shadow, sigma);
        canvasPainter.setOpacity(layer.opacity);
        canvasPainter.drawImage(-pad, -pad, shadow);
    }
    return image;
}

} // namespace sorv
