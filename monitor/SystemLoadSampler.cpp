/*
 * Turns running CPU tick counters into a busy percentage by subtracting the previous reading, so
 * each result covers the time since the last successful reading.
 */
#include "monitor/SystemLoadSampler.h"

namespace sorv {

std::optional<double> SystemLoadSampler::sampleBusyPercent() {
    const auto current = host_.cpuTicks();
    if (!current) {
        return std::nullopt;
    }
    if (!previous_) {
        previous_ = current;
        return std::nullopt;
    }
    // Unsigned differences stay right across a counter that wrapped.
    const std::uint64_t user = current->user - previous_->user;
    const std::uint64_t system = current->system - previous_->system;
    const std::uint64_t idle = current->idle - previous_->idle;
    const std::uint64_t nice = current->nice - previous_->nice;
    previous_ = current;
    // Nice time counts as busy: differences of 25 user, 10 system, 5 nice and 60 idle give 40%.
    const std::uint64_t busy = user + system + nice;
    const std::uint64_t total = busy + idle;
    if (total == 0) {
        return std::nullopt;
    }
    return static_cast<double>(busy) / static_cast<double>(total) * 100.0;
}

} // namespace sorv
