#pragma once

#include "platform/HostStatistics.h"

#include <optional>

namespace sorv {

// The host's CPU busy share between two readings of its counters.
class SystemLoadSampler {
public:
    explicit SystemLoadSampler(const platform::HostStatistics& host) : host_(host) {}

    // Nothing at the first reading, on a failed reading, or when no time elapsed.
    std::optional<double> sampleBusyPercent();

private:
    const platform::HostStatistics& host_;
    std::optional<platform::CpuTicks> previous_;
};

} // namespace sorv
