#pragma once

#include <QEasingCurve>

namespace sorv {

// The list area's height animation: a damped spring with a response of 0.39 s and a damping fraction of
// 0.99, as an easing curve over the time the spring takes to settle.
namespace HeightSpring {
constexpr double response = 0.39;
constexpr double dampingFraction = 0.99;

// The spring's position, from 0 at rest to 1 at its target, `seconds` after it was let go.
double position(double seconds);
// The time after which the spring stays within a thousandth of its target.
int durationMs();
QEasingCurve easing();
} // namespace HeightSpring

} // namespace sorv
