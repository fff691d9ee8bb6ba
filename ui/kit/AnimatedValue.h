#pragma once

#include <QEasingCurve>

#include <functional>
#include <memory>

class QVariantAnimation;

namespace sorv {

// The panel's two curves: ease-in-out for state changes inside a row, ease-out for the list's moves.
QEasingCurve easeInOutCurve();
QEasingCurve easeOutCurve();

// A number that eases toward its target and reports each step. `target()` is where it is going, so
// what the view will settle on can be read at once.
class AnimatedValue {
public:
    AnimatedValue(double initial, std::function<void()> onStep);
    ~AnimatedValue();
    AnimatedValue(const AnimatedValue&) = delete;
    AnimatedValue& operator=(const AnimatedValue&) = delete;

    // Eases from the present value; a target equal to the present one leaves a running ease alone.
    void animateTo(double target, int milliseconds, const QEasingCurve& curve);
    void jumpTo(double target);

    double value() const { return value_; }
    double target() const { return target_; }

private:
    double value_;
    double target_;
    std::function<void()> onStep_;
    std::unique_ptr<QVariantAnimation> animation_;
};

} // namespace sorv
