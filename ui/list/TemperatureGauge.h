#pragma once

#include <QRectF>
#include <QString>

namespace sorv {

// The temperature bar's reading: how much of its 0 to 105 °C scale is filled, whether the fill is red
// (from 97.5 °C) or orange, and what it announces.
class TemperatureGauge {
public:
    static constexpr double scaleTop = 105;

    explicit TemperatureGauge(double celsius) : celsius_(celsius) {}

    double fraction() const;
    bool isRed() const;
    QString accessibleName() const;

    // The track within a column of `bounds`, `trackHeight` tall and centred vertically; the fill is its
    // leading `fraction`.
    static QRectF trackRect(const QRectF& bounds, double trackHeight);
    static QRectF fillRect(const QRectF& bounds, double trackHeight, double fraction);

private:
    double celsius_;
};

} // namespace sorv
