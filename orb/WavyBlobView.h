#pragma once

#include "orb/OrbEnvironment.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>
#include <QWidget>

#include <array>

namespace sorv {

class OrbFrameTimer;

// A slowly wobbling blob: six points on a circle, each circling on a small orbit of its own, joined by
// smooth cubic curves and filled with one colour. Drawn from the time alone on every frame.
class WavyBlobView : public QWidget {
    Q_OBJECT
public:
    static constexpr int pointCount = 6;
    using Points = std::array<QPointF, pointCount>;

    WavyBlobView(QColor color, double loopDuration, QWidget* parent = nullptr);

    // Whether it redraws on every frame: while shown.
    bool isAnimating() const;

    QColor color() const { return color_; }
    double loopDuration() const { return loopDuration_; }
    const Points& points() const { return points_; }

    // The corners of a regular hexagon of radius 0.9 about the middle of the unit square.
    static Points initialPoints();
    // Where in its cycle the blob is at time t, from -0.5 to 0.5.
    static double phase(double t, double loopDuration);
    // The corners on a canvas of `size` at phase u.
    static Points movingPoints(const Points& points, QSizeF size, double u);
    // The outline through the moving corners, each joined to the next by a curve whose control points
    // lie on the tangents of the circle through its ends.
    static QPainterPath outline(const Points& points, QSizeF size, double u);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double loopDuration_;
    Points points_;
    OrbFrameTimer* timer_;
};

} // namespace sorv
