#pragma once

#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QSize>

class QPainter;

// The soft shadow a window draws under its own shape, inside the transparent margin around it, where the
// desktop's compositor is told to draw none of its own. Black, a little below the shape, fading out within
// `extent` of its outline.
namespace sorv::SoftShadow {

// How far the shadow reaches past the shape's outline, at most; it fits a margin of this size.
constexpr int extent = 10;
// The shadow's drop below the shape.
constexpr int drop = 2;
// Its darkness right under the shape's edge, fading outwards.
constexpr double alpha = 0.28;

// The shadow of `outline` in an image of `size`, in the outline's coordinates. Nothing is drawn inside the
// outline itself, so a translucent shape over it stays as clear as it is.
QImage render(const QPainterPath& outline, QSize size);

// Paints the shadow of a rounded rectangle at `rect` where `region` needs it, from pieces kept between
// calls, so that a rectangle whose height changes at every frame costs no new blur.
void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QRegion& region);

} // namespace sorv::SoftShadow
