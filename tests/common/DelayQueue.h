#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <utility>

namespace sorv::test {

// Delayed work that runs only when the test steps time: a schedule seam for the views that wait.
class DelayQueue {
public:
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    Schedule schedule() {
        return [this](std::chrono::milliseconds delay, std::function<void()> work) {
            pending_.emplace(now_ + delay, std::move(work));
        };
    }

    // Moves time on, running in order whatever falls due, also work scheduled meanwhile.
    void advance(std::chrono::milliseconds by) {
        const auto until = now_ + by;
        while (!pending_.empty() && pending_.begin()->first <= until) {
            auto next = pending_.extract(pending_.begin());
            now_ = next.key();
            next.mapped()();
        }
        now_ = until;
    }

    std::size_t pendingCount() const { return pending_.size(); }

private:
    std::chrono::milliseconds now_{0};
    std::multimap<std::chrono::milliseconds, std::function<void()>> pending_;
};

} // namespace sorv::test
