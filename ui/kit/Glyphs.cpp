/*
 * Draws the two symbols from strokes and rounded squares. Each length is a fraction of `size` and
 * each part is centred in the rectangle, so the rectangle gives only the position and does not
 * limit the drawing. Both functions restore the painter's state.
 */
#include "ui/kit/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

namespace sorv::glyphs {
namespace {

QRectF centredSquare(const QRectF& rect, double side) {
    return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
}

} // namespace

void paintCpu(QPainter& painter, const QRectF& rect, double size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const double stroke = size * 0.075;
    QPen pen(color, stroke);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);

    // The body leaves room for the pins within the symbol's square.
    const QRectF body = centredSquare(rect, size * 0.62);
    painter.drawRoundedRect(body, size * 0.1, size * 0.1);
    // The inner square is filled without an outline, which would widen it by half a stroke on each
    // side. The pen comes back for the pins.
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    const QRectF die = centredSquare(rect, size * 0.26);
    painter.drawRoundedRect(die, size * 0.04, size * 0.04);

    painter.setPen(pen);
    // At a size of 100 the body's edge is 31 from the centre and a pin ends at 44; its round cap
    // reaches 47.75, within the half side of 50.
    const double pin = size * 0.13;
    for (int i = 0; i < 3; ++i) {
        // A quarter, a half and three quarters of the side. The body is square, so one offset
        // serves both axes.
        const double along = body.width() * (0.25 + 0.25 * i);
        const double x = body.left() + along;
        const double y = body.top() + along;
        painter.drawLine(QPointF(x, body.top()), QPointF(x, body.top() - pin));
        painter.drawLine(QPointF(x, body.bottom()), QPointF(x, body.bottom() + pin));
        painter.drawLine(QPointF(body.left(), y), QPointF(body.left() - pin, y));
        painter.drawLine(QPointF(body.right(), y), QPointF(body.right() + pin, y));
    }
    painter.restore();
}

void paintXmark(QPainter& painter, const QRectF& rect, double size, const QColor& color) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, size * 0.12);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    const QRectF cross = centredSquare(rect, size * 0.5);
    painter.drawLine(cross.topLeft(), cross.bottomRight());
    painter.drawLine(cross.bottomLeft(), cross.topRight());
    painter.restore();
}

} // namespace sorv::glyphs
