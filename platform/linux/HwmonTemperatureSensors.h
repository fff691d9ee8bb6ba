#pragma once

#include "platform/TemperatureSensors.h"

#include <string>

namespace sorv::platform {

// The CPU die sensors of sysfs: the AMD chips' die or control temperature, Intel's package
// temperatures, else the thermal zones of the x86 packages.
class HwmonTemperatureSensors final : public TemperatureSensors {
public:
    explicit HwmonTemperatureSensors(std::string sysfsRoot = "/sys");

    std::vector<double> dieReadings() const override;

private:
    std::vector<std::string> inputs_;
};

} // namespace sorv::platform
