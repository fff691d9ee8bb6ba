#pragma once

#include "ui/kit/AnimatedValue.h"

#include <QWidget>

namespace sorv {

// A thin capsule gauge of the CPU die temperature, shown by the temperature row in its buttons' place.
// A change of the temperature eases the fill over 0.3 s.
class TemperatureBar : public QWidget {
    Q_OBJECT
public:
    explicit TemperatureBar(double trackHeight, QWidget* parent = nullptr);

    void setCelsius(double celsius);
    double celsius() const { return celsius_; }
    // Where the fill is going; the drawn fill eases toward it.
    double targetFraction() const { return fraction_.target(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double trackHeight_;
    double celsius_ = 0;
    bool hasReading_ = false;
    AnimatedValue fraction_;
};

} // namespace sorv
