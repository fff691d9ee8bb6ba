/*
 * Draws a percentage history as a thin line. New values replace the stored shape, and paintEvent
 * hands that shape to the static paint, which works out the runs afresh for the rectangle it is
 * given. Other views call the same paint with a painter of their own, so it saves and restores
 * that painter's state.
 */
#include "ui/kit/CPUHistoryLine.h"

#include "ui/kit/Appearance.h"

#include <QPainter>

namespace sorv {

CPUHistoryLine::CPUHistoryLine(QWidget* parent) : QWidget(parent), shape_(HistoryValues{}) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void CPUHistoryLine::setValues(const HistoryValues& values) {
    shape_ = CPUHistoryShape(values);
    update();
}

void CPUHistoryLine::setOpacity(double opacity) {
    if (opacity != opacity_) {
        opacity_ = opacity;
        update();
    }
}

QSize CPUHistoryLine::sizeHint() const {
    return {frameWidth, 20};
}

void CPUHistoryLine::paint(QPainter& painter, const CPUHistoryShape& shape, const QRectF& rect,
                           const QColor& color) {
    const auto runs = shape.segments(rect);
    if (runs.empty()) {
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QPen pen(color, lineWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    pen.setMiterLimit(10);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    for (const auto& run : runs) {
        // A polyline needs two points. A run of one goes out as a point, which the round cap makes
        // a dot 1.5 across.
        if (run.size() == 1) {
            painter.drawPoint(run.front());
        } else {
            painter.drawPolyline(run.data(), static_cast<int>(run.size()));
        }
    }
    painter.restore();
}

void CPUHistoryLine::paintEvent(QPaintEvent*) {
    if (opacity_ <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setOpacity(opacity_);
    paint(painter, shape_, QRectF(rect()), appearance::foreground(palette(), 0.7));
}

} // namespace sorv
