#pragma once

#include <QColor>
#include <QImage>
#include <QLinearGradient>
#include <QList>
#include <QRectF>

#include <array>

namespace sorv {

// A soft two-part shadow below a round content: a near layer and a wider, fainter far layer, both the
// content's circle filled with a vertical gradient, blurred and moved down.
class RealisticShadowModifier {
public:
    struct Layer {
        double blurRadius; // points
        double opacity;
        double offsetY; // points, downward
    };

    RealisticShadowModifier(QList<QColor> colors, double radius);

    const QList<QColor>& colors() const { return colors_; }
    double radius() const { return radius_; }

    // Far layer first, then the near one, in the order they are drawn.
    std::array<Layer, 2> layers() const;
    // Whether any colour can be seen at all.
    bool isVisible() const;

    // Where the shadow of a content laid out in `content` can be seen: it reaches past the content, below
    // it most. In the content's units, `pixelsPerPoint` of them to a point.
    QRectF bounds(const QRectF& content, double pixelsPerPoint) const;

    // The shadow of a content laid out in `content` (pixels), drawn on a transparent canvas that covers
    // `canvas` of the same coordinates, at `pixelsPerPoint` pixels per point.
    QImage render(const QRect& canvas, const QRectF& content, double pixelsPerPoint) const;

private:
    QList<QColor> colors_;
    double radius_;
};

// A linear gradient over `colors`, evenly spaced, from `from` (first colour) to `to` (last colour).
QLinearGradient evenGradient(const QList<QColor>& colors, QPointF from, QPointF to);

} // namespace sorv
