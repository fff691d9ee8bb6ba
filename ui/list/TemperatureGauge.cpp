/*
 * Does the temperature bar's arithmetic without any widget: the filled share, the colour
 * threshold, the spoken text and the rectangles.
 */
#include "ui/list/TemperatureGauge.h"

#include <algorithm>
#include <cmath>

namespace sorv {

double TemperatureGauge::fraction() const {
    // 52.5 fills half the track, 120 is capped at a full one, and readings below zero leave it
    // empty.
    const double f = celsius_ / scaleTop;
    // Not-a-number fails the comparison and gives an empty track.
    return f > 0 ? std::min(f, 1.0) : 0.0;
}

bool TemperatureGauge::isRed() const {
    // 97.5 gives exactly 0.75 and is the lowest red reading; not-a-number compares false and stays
    // orange.
    const double level = (celsius_ - 90) / 10;
    return level >= 0.75;
}

QString TemperatureGauge::accessibleName() const {
    const double whole = std::trunc(celsius_);
    const QString degrees = std::isfinite(whole) && std::abs(whole) < 9.2e18
                                ? QString::number(static_cast<qint64>(whole))
                                : QStringLiteral("?");
    return QStringLiteral("Temperature %1 degrees, bar scale 0 to %2").arg(degrees).arg(scaleTop);
}

QRectF TemperatureGauge::trackRect(const QRectF& bounds, double trackHeight) {
    // Half the spare height goes above: a track 6 tall in bounds of 20 starts 7 down.
    return QRectF(bounds.left(), bounds.top() + (bounds.height() - trackHeight) / 2, bounds.width(),
                  trackHeight);
}

QRectF TemperatureGauge::fillRect(const QRectF& bounds, double trackHeight, double fraction) {
    QRectF fill = trackRect(bounds, trackHeight);
    fill.setWidth(bounds.width() * fraction);
    return fill;
}

} // namespace sorv
