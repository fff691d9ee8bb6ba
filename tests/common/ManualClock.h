/*
 * Keeps monotonic and wall time apart: `advance` moves both by one step, while `setWall` shifts
 * the wall alone, so a test can change the time of day without any time passing.
 */
#pragma once

#include "support/Clock.h"

namespace sorv::test {

// A clock that moves only when the test steps it.
class ManualClock final : public Clock {
public:
    ManualClock() : mono_(std::chrono::hours(1)), wall_(std::chrono::seconds(1'800'000'000)) {}
    MonoTime monotonicNow() const override { return mono_; }
    WallTime wallNow() const override { return wall_; }

    // The step is cut to whole nanoseconds: 0.25 becomes 250'000'000.
    void advance(double seconds) {
        const auto d = std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds));
        mono_ += d;
        wall_ += std::chrono::duration_cast<std::chrono::system_clock::duration>(d);
    }
    void setWall(WallTime t) { wall_ = t; }

private:
    MonoTime mono_;
    WallTime wall_;
};

} // namespace sorv::test
