#pragma once

#include "common/ManualClock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <utility>

namespace sorv::test {

// Delayed work on a clock that only the test moves: `advance` runs what falls due, in order, with the
// clock at each piece's due time.
class ManualScheduler {
public:
    explicit ManualScheduler(ManualClock& clock) : clock_(clock) {}

    void schedule(std::chrono::milliseconds delay, std::function<void()> work) {
        pending_.emplace(std::pair(clock_.monotonicNow() + delay, next_++), std::move(work));
    }
    // A schedule function to hand to code under test.
    auto function() {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            schedule(delay, std::move(work));
        };
    }

    void advance(double seconds) {
        const MonoTime target =
            clock_.monotonicNow() + std::chrono::duration_cast<std::chrono::nanoseconds>(Seconds(seconds));
        while (!pending_.empty() && pending_.begin()->first.first <= target) {
            auto node = pending_.extract(pending_.begin());
            clock_.advance(secondsBetween(clock_.monotonicNow(), node.key().first));
            node.mapped()();
        }
        clock_.advance(secondsBetween(clock_.monotonicNow(), target));
    }
    std::size_t pendingCount() const { return pending_.size(); }

private:
    ManualClock& clock_;
    std::uint64_t next_ = 0;
    std::map<std::pair<MonoTime, std::uint64_t>, std::function<void()>> pending_;
};

} // namespace sorv::test
