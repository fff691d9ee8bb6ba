/*
 * Shows a temperature as a partly filled capsule. `setCelsius` has a `TemperatureGauge` turn the
 * reading into a fraction, and the animated value repaints the bar as it moves there. The fill's
 * colour comes from the latest reading, so it switches at once while the width still eases.
 */
#include "ui/list/TemperatureBar.h"

#include "ui/kit/Appearance.h"
#include "ui/list/TemperatureGauge.h"

#include <QPainter>

namespace sorv {

TemperatureBar::TemperatureBar(double trackHeight, QWidget* parent)
    : QWidget(parent), trackHeight_(trackHeight), fraction_(0, [this] { update(); }) {
    setAccessibleName(TemperatureGauge(0).accessibleName());
}

void TemperatureBar::setCelsius(double celsius) {
    // `celsius_` starts at 0, so without `hasReading_` a first reading of 0 would pass for a
    // repeat.
    if (hasReading_ && celsius == celsius_) {
        return;
    }
    const TemperatureGauge gauge(celsius);
    // The first reading is drawn as it is; only changes ease.
    if (hasReading_) {
        fraction_.animateTo(gauge.fraction(), 300, easeInOutCurve());
    } else {
        fraction_.jumpTo(gauge.fraction());
    }
    celsius_ = celsius;
    hasReading_ = true;
    setAccessibleName(gauge.accessibleName());
    update();
}

void TemperatureBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QRectF bounds(rect());
    const double radius = trackHeight_ / 2;
    painter.setBrush(appearance::foreground(palette(), appearance::quaternaryOpacity));
    painter.drawRoundedRect(TemperatureGauge::trackRect(bounds, trackHeight_), radius, radius);
    const QRectF fill = TemperatureGauge::fillRect(bounds, trackHeight_, fraction_.value());
    if (fill.width() > 0) {
        const TemperatureGauge gauge(celsius_);
        painter.setBrush(gauge.isRed() ? appearance::systemRed(palette())
                                       : appearance::systemOrange(palette()));
        // A fill narrower than its round ends gets a smaller horizontal radius: 2 wide on a track
        // 6 tall, it uses 1 across and 3 down.
        painter.drawRoundedRect(fill, std::min(radius, fill.width() / 2), radius);
    }
}

} // namespace sorv
