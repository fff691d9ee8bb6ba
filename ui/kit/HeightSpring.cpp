/*
 * Computes a damped spring in closed form and wraps it as an easing curve. The curve stretches its
 * progress over the settling time, so it moves like the spring only when run for durationMs.
 */
#include "ui/kit/HeightSpring.h"

#include <cmath>
#include <numbers>

namespace sorv::HeightSpring {
namespace {

double settleSeconds() {
    // Walk forward until the spring no longer leaves the band around its target.
    constexpr double step = 0.005;
    double last = 0;
    for (double t = 0; t < 5; t += step) {
        if (std::abs(1 - position(t)) > 0.001) {
            last = t + step;
        }
    }
    return last;
}

qreal eased(qreal progress) {
    static const double seconds = settleSeconds();
    // The spring itself would end up to a thousandth short, so the end is set to exactly 1.
    return progress >= 1 ? 1 : position(progress * seconds);
}

} // namespace

double position(double seconds) {
    const double omega = 2 * std::numbers::pi / response;
    const double zeta = dampingFraction;
    const double decay = std::exp(-zeta * omega * seconds);
    // Needs a damping fraction below 1: at 1 this is zero, and the next line divides by it.
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    return 1 - decay * (std::cos(damped * seconds) + zeta * omega / damped * std::sin(damped * seconds));
}

int durationMs() {
    static const int ms = static_cast<int>(std::lround(settleSeconds() * 1000));
    return ms;
}

QEasingCurve easing() {
    QEasingCurve curve;
    curve.setCustomType(eased);
    return curve;
}

} // namespace sorv::HeightSpring
