#pragma once

#include <QBrush>
#include <QPainterPath>
#include <QPen>
#include <QRectF>

namespace sorv {

// One stacked picture of the sprite orb: a plain or gradient layer fills the circle inscribed in its
// frame, a shape layer strokes its path.
struct OrbSpriteLayer {
    enum class Kind { plain, gradient, shape };

    Kind kind = Kind::plain;
    QRectF frame;
    QBrush fill;
    QPainterPath path;
    QPen stroke;
    double opacity = 1;
};

} // namespace sorv
