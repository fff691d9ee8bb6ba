/*
 * Eases a number toward a target with a Qt animation and calls the owner's callback at each step.
 * The animation writes the present value, while the target changes as soon as a move is asked for.
 */
#include "ui/kit/AnimatedValue.h"

#include <QPointF>
#include <QVariantAnimation>

#include <utility>

namespace sorv {

QEasingCurve easeInOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    // The last point is the segment's end, and an easing curve has to end at (1, 1).
    curve.addCubicBezierSegment(QPointF(0.42, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

QEasingCurve easeOutCurve() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0, 0), QPointF(0.58, 1), QPointF(1, 1));
    return curve;
}

AnimatedValue::AnimatedValue(double initial, std::function<void()> onStep)
    : value_(initial), target_(initial), onStep_(std::move(onStep)),
      animation_(std::make_unique<QVariantAnimation>()) {
    QObject::connect(animation_.get(), &QVariantAnimation::valueChanged, [this](const QVariant& value) {
        value_ = value.toDouble();
        onStep_();
    });
}

AnimatedValue::~AnimatedValue() {
    // No step may reach a half-destroyed owner.
    animation_->disconnect();
    animation_->stop();
}

void AnimatedValue::animateTo(double target, int milliseconds, const QEasingCurve& curve) {
    // Compared with the target, not the value: at 3 on the way to 10, asking for 10 again changes
    // nothing, while asking for 0 starts a new ease from 3.
    if (target == target_) {
        return;
    }
    target_ = target;
    animation_->stop();
    if (milliseconds <= 0 || value_ == target) {
        jumpTo(target);
        return;
    }
    animation_->setStartValue(value_);
    animation_->setEndValue(target);
    animation_->setDuration(milliseconds);
    animation_->setEasingCurve(curve);
    animation_->start();
}

void AnimatedValue::jumpTo(double target) {
    animation_->stop();
    // Set before the callback, so an owner that reads target() there sees the new one.
    target_ = target;
    if (value_ != target) {
        value_ = target;
        onStep_();
    }
}

} // namespace sorv
