#pragma once

#include "orb/OrbEnvironment.h"
#include "orb/RotationDirection.h"

#include <QColor>
#include <QImage>
#include <QWidget>

namespace sorv {

class OrbFrameTimer;

// A soft crescent of light along the edge of a circle, turning about the circle's centre at a steady
// rate. Drawn from the time alone; stands still on a fixed `orbClock` set on it or around it.
class RotatingGlowView : public QWidget {
    Q_OBJECT
public:
    RotatingGlowView(QColor color, double rotationSpeed, RotationDirection direction,
                     QWidget* parent = nullptr);

    // Whether it redraws on every frame: while shown, and not on a fixed `orbClock`.
    bool isAnimating() const;

    QColor color() const { return color_; }
    double rotationSpeed() const { return rotationSpeed_; }
    RotationDirection direction() const { return direction_; }

    // The turn in degrees at time t, positive clockwise: (t mod P) / P of a full turn, P = 360 / speed.
    static double angle(double t, double rotationSpeed, RotationDirection direction);

    // The glow laid out in `rect` at angle 0 (the crescent hugging the top of its circle), on a
    // transparent canvas of `canvas` pixels; lengths in pixels.
    static QImage crescent(QSize canvas, const QRectF& rect, const QColor& color);
    // Its alpha alone, as an Alpha8 image.
    static QImage crescentAlpha(QSize canvas, const QRectF& rect);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
    double rotationSpeed_;
    RotationDirection direction_;
    OrbFrameTimer* timer_;
    QImage crescent_;
};

} // namespace sorv
