#pragma once

#include "platform/TemperatureSensors.h"

#include <optional>

namespace sorv {

// The hottest plausible reading of the CPU die sensors.
class ThermalSampler {
public:
    explicit ThermalSampler(const platform::TemperatureSensors& sensors) : sensors_(sensors) {}

    std::optional<double> hottestDieCelsius() const {
        std::optional<double> hottest;
        for (const double value : sensors_.dieReadings()) {
            // Readings outside this range come from sensors that are not really there.
            if (value >= 1 && value <= 150 && (!hottest || value > *hottest)) {
                hottest = value;
            }
        }
        return hottest;
    }

private:
    const platform::TemperatureSensors& sensors_;
};

} // namespace sorv
