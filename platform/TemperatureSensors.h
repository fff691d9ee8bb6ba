#pragma once

#include <vector>

namespace sorv::platform {

// The CPU die sensors, found once when the backend is made.
class TemperatureSensors {
public:
    virtual ~TemperatureSensors() = default;
    // One raw reading in degrees Celsius per die sensor that could be read; empty without sensors.
    virtual std::vector<double> dieReadings() const = 0;
};

} // namespace sorv::platform
