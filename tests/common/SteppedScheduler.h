#pragma once

#include "common/ManualClock.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

namespace sorv::test {

// Delayed work on a ManualClock: nothing runs until the test moves the clock, and then each piece runs at
// its own time, in the order of those times, also when it was scheduled by work run in the same step.
class SteppedScheduler {
public:
    explicit SteppedScheduler(ManualClock& clock) : clock_(clock) {}

    std::function<void(std::chrono::milliseconds, std::function<void()>)> schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            pending_.push_back({clock_.monotonicNow() + delay, order_++, std::move(work)});
        };
    }

    void advance(double seconds) {
        const MonoTime end =
            clock_.monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds));
        for (;;) {
            const auto next =
                std::min_element(pending_.begin(), pending_.end(), [](const Work& a, const Work& b) {
                    return a.due != b.due ? a.due < b.due : a.order < b.order;
                });
            if (next == pending_.end() || next->due > end) {
                break;
            }
            if (next->due > clock_.monotonicNow()) {
                clock_.advance(secondsBetween(clock_.monotonicNow(), next->due));
            }
            std::function<void()> work = std::move(next->work);
            pending_.erase(next);
            work();
        }
        if (end > clock_.monotonicNow()) {
            clock_.advance(secondsBetween(clock_.monotonicNow(), end));
        }
    }

    std::size_t pendingCount() const { return pending_.size(); }

private:
    struct Work {
        MonoTime due;
        long order;
        std::function<void()> work;
    };

    ManualClock& clock_;
    std::vector<Work> pending_;
    long order_ = 0;
};

} // namespace sorv::test
