/*
 * Paints a closed, wobbling curve as a function of the clock alone. Each paint turns the current
 * time into a phase, shifts the six stored corners by it, and fills a cubic path through the
 * result. The geometry functions are static and work only from their arguments, so no state passes
 * from one frame to the next.
 */
#include "orb/WavyBlobView.h"

#include "orb/OrbFrameTimer.h"

#include <QPainter>

#include <cmath>
#include <numbers>

namespace sorv {

WavyBlobView::WavyBlobView(QColor color, double loopDuration, QWidget* parent)
    : QWidget(parent), color_(color), loopDuration_(loopDuration), points_(initialPoints()),
      // It keeps drawing every frame even on a fixed clock, where each frame is the same picture.
      timer_(new OrbFrameTimer(this, OrbFrameTimer::OnFixedClock::runs)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

bool WavyBlobView::isAnimating() const {
    return timer_->isRunning();
}

WavyBlobView::Points WavyBlobView::initialPoints() {
    Points points;
    for (int k = 0; k < pointCount; ++k) {
        const double a = k * std::numbers::pi / 3;
        points[static_cast<std::size_t>(k)] = QPointF(0.5 + 0.9 * std::cos(a), 0.5 + 0.9 * std::sin(a));
    }
    return points;
}

// The remainder is taken to the nearest multiple, so it can be negative: with a loop of 10, t = 4
// gives 0.4 and t = 7 gives -0.3. The jump from 0.5 to -0.5 does not show, since the phase is only
// used as a whole turn inside sine and cosine. The loop duration must not be zero.
double WavyBlobView::phase(double t, double loopDuration) {
    return std::remainder(t, loopDuration) / loopDuration;
}

WavyBlobView::Points WavyBlobView::movingPoints(const Points& points, QSizeF size, double u) {
    const QPointF c(size.width() / 2, size.height() / 2);
    const double radius = 0.45 * std::min(size.width(), size.height());
    Points moved;
    for (std::size_t i = 0; i < points.size(); ++i) {
        // Each corner runs a sixth of a turn ahead of the one before. On a 200 by 200 canvas the
        // radius is 90, so at u = 0 corner 0 lies at (181, 113.5).
        const double a = 2 * std::numbers::pi * u + static_cast<double>(i) * std::numbers::pi / 3;
        moved[i] = QPointF(c.x() + radius * ((points[i].x() - 0.5) + 0.15 * std::sin(a)),
                           c.y() + radius * ((points[i].y() - 0.5) + 0.15 * std::cos(a)));
    }
    return moved;
}

QPainterPath WavyBlobView::outline(const Points& points, QSizeF size, double u) {
    const Points q = movingPoints(points, size, u);
    const QPointF c(size.width() / 2, size.height() / 2);
    const double k = 0.33 * 0.45 * std::min(size.width(), size.height());
    const double quarter = std::numbers::pi / 2;
    QPainterPath path(q[0]);
    // Runs one past the last index so that the modulo joins corner 5 back to corner 0.
    for (std::size_t i = 1; i <= q.size(); ++i) {
        const QPointF cur = q[i - 1];
        const QPointF next = q[i % q.size()];
        const double b1 = std::atan2(cur.y() - c.y(), cur.x() - c.x());
        const double b2 = std::atan2(next.y() - c.y(), next.x() - c.x());
        // The handles leave a corner a quarter turn ahead of its radius and arrive a quarter turn
        // behind, so the two at a shared corner lie on one line and the outline has no kink.
        const QPointF control1(cur.x() + k * std::cos(b1 + quarter), cur.y() + k * std::sin(b1 + quarter));
        const QPointF control2(next.x() + k * std::cos(b2 - quarter), next.y() + k * std::sin(b2 - quarter));
        path.cubicTo(control1, control2, next);
    }
    return path;
}

void WavyBlobView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    const double u = phase(orbTime(orbClock(this)), loopDuration_);
    painter.drawPath(outline(points_, QSizeF(size()), u));
}

} // namespace sorv
