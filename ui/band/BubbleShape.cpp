#include "ui/band/BubbleShape.h"

#include <QPolygonF>

namespace sorv::BubbleShape {

QPainterPath path(const QRectF& rect, double arrowInset, double arrowHeight, double radius) {
    const double bodyTop = rect.top() + arrowHeight;
    const QRectF body(rect.left(), bodyTop, rect.width(), rect.height() - arrowHeight);
    QPainterPath outline;
    outline.setFillRule(Qt::WindingFill);
    outline.addRoundedRect(body, radius, radius);
    const double tip = rect.left() + arrowInset;
    outline.addPolygon(QPolygonF({QPointF(tip - arrowHeight, bodyTop), QPointF(tip, rect.top()),
                                  QPointF(tip + arrowHeight, bodyTop)}));
    outline.closeSubpath();
    return outline;
}

} // namespace sorv::BubbleShape
