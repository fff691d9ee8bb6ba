#include "ui/kit/Symbols.h"

#include "ui/kit/Glyphs.h"

#include <QPainter>
#include <QPainterPath>

#include <algorithm>

namespace sorv::Symbols {

namespace {

QPainterPath cross(const QPointF& centre, double arm) {
    QPainterPath path;
    path.moveTo(centre + QPointF(-arm, -arm));
    path.lineTo(centre + QPointF(arm, arm));
    path.moveTo(centre + QPointF(-arm, arm));
    path.lineTo(centre + QPointF(arm, -arm));
    return path;
}

} // namespace

void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour, double weight) {
    const double side = std::min(box.width(), box.height());
    const QPointF centre = box.center();
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    switch (symbol) {
    case Symbol::xmark:
        // The row's own cross, a little bolder for a heavier weight.
        glyphs::paintXmark(painter, box, side * weight, colour);
        break;
    case Symbol::xmarkCircleFill: {
        // A disc with the cross cut out of it, so whatever lies behind shows through the cross.
        QPainterPath disc;
        disc.addEllipse(centre, side / 2, side / 2);
        QPainterPathStroker stroker;
        stroker.setWidth(std::max(1.0, side * 0.09 * weight));
        stroker.setCapStyle(Qt::RoundCap);
        const QPainterPath cut = stroker.createStroke(cross(centre, side * 0.17));
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        painter.drawPath(disc.subtracted(cut));
        break;
    }
    }
    painter.restore();
}

} // namespace sorv::Symbols
