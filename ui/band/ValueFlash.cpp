/*
 * Switches an observable flag on at once and off after a delay, with a shared counter deciding
 * whether a waiting hide still applies.
 */
#include "ui/band/ValueFlash.h"

#include <QTimer>

#include <utility>

namespace sorv {

ValueFlash::ValueFlash(Schedule schedule) : schedule_(std::move(schedule)) {
    if (!schedule_) {
        schedule_ = [](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, std::move(work));
        };
    }
}

void ValueFlash::show() {
    // Counted even when already shown, so that a waiting hide goes stale: one scheduled as 5 finds
    // 6 and does nothing.
    ++*generation_;
    if (!shows_()) {
        shows_ = true;
    }
}

void ValueFlash::hideAfter(std::chrono::milliseconds delay) {
    const std::uint64_t mine = ++*generation_;
    // The flash may be gone by then: the weak handle says so.
    schedule_(delay, [this, weak = std::weak_ptr<std::uint64_t>(generation_), mine] {
        const auto generation = weak.lock();
        // The lock must be tested first, since shows_ belongs to an object that may be gone.
        if (generation && *generation == mine && shows_()) {
            shows_ = false;
        }
    });
}

} // namespace sorv
