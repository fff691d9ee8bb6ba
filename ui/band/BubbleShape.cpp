/*
 * Builds the bubble's outline as one path from a rounded body and a triangular arrow that meets it
 * at the body's edge.
 */
#include "ui/band/BubbleShape.h"

#include <QPolygonF>

namespace sorv::BubbleShape {

QPainterPath path(const QRectF& rect, double arrowInset, double arrowHeight, double radius, ArrowEdge edge) {
    const bool top = edge == ArrowEdge::top;
    // A rect 47 tall with an arrow of 7 leaves a body of 40, starting 7 down for a top arrow and
    // at the rect's top otherwise.
    const QRectF body(rect.left(), top ? rect.top() + arrowHeight : rect.top(), rect.width(),
                      rect.height() - arrowHeight);
    const double base = top ? body.top() : body.bottom();
    const double point = top ? rect.top() : rect.bottom();
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(body, radius, radius);
    const double tip = rect.left() + arrowInset;
    outline.addPolygon(
        QPolygonF({QPointF(tip - arrowHeight, base), QPointF(tip, point), QPointF(tip + arrowHeight, base)}));
    outline.closeSubpath();
    return outline;
}

} // namespace sorv::BubbleShape
