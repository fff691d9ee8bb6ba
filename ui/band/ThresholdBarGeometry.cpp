/*
 * Maps between percentages and places on a threshold bar, and words the bar's state for assistive
 * tools. These are free functions without shared state: the fills go from percent to length, the
 * pointer's limit goes from length back to percent, and each guards against figures that are no
 * number.
 */
#include "ui/band/ThresholdBarGeometry.h"

#include <algorithm>
#include <cmath>

namespace sorv::ThresholdBarGeometry {

namespace {

// NaN is caught first because std::clamp would hand it straight back.
double clampedShare(double percent) {
    const double share = percent / 100;
    return std::isnan(share) ? 0 : std::clamp(share, 0.0, 1.0);
}

// A figure as a whole number, cut toward zero; a figure that is no finite number reads as 0.
long long whole(double value) {
    return std::isfinite(value) ? static_cast<long long>(std::trunc(value)) : 0;
}

} // namespace

Fills fills(double width, double load, double system, double threshold) {
    Fills out;
    out.loadWidth = width * clampedShare(load);
    out.systemWidth = width * clampedShare(system);
    const double bright = out.loadWidth - out.systemWidth;
    // A system share above the load would give a negative width: on a bar 200 wide, load 30 and
    // system 40 give 60 - 80 = -20, which is drawn as 0.
    out.brightWidth = std::isnan(bright) ? 0 : std::max(0.0, bright);
    out.thumbPosition = width * threshold / 100;
    return out;
}

double limitAt(double x, double width) {
    double value = x / width * 100;
    // A bar of no width gives NaN at x = 0, which becomes 1, and infinity right of it, which
    // becomes 100. On a bar 122 wide, x = 61 gives 50.
    if (std::isnan(value) || value < 1) {
        value = 1;
    } else if (value > 100) {
        value = 100;
    }
    return std::round(value);
}

bool isOverThumb(double x, double thumbPosition, double thumbWidth, double hoverSlop) {
    return std::abs(x - thumbPosition) <= thumbWidth / 2 + hoverSlop;
}

double stepped(double limit, double delta) {
    return std::clamp(limit + delta, 1.0, 100.0);
}

QString accessibilityLabel(const QString& name) {
    return QStringLiteral("%1 limit").arg(name);
}

QString accessibilityValue(double limit, double load, double system) {
    return QStringLiteral("%1 percent, load %2 percent, system %3 percent")
        .arg(whole(limit))
        .arg(whole(load))
        .arg(whole(system));
}

QString resetActionName(double defaultValue) {
    return QStringLiteral("Reset to %1 percent").arg(whole(defaultValue));
}

} // namespace sorv::ThresholdBarGeometry
