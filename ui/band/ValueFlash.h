#pragma once

#include "support/Observable.h"

#include <chrono>
#include <functional>
#include <memory>

namespace sorv {

// The value flash of a threshold bar: whether its row shows the limit's number in place of its name.
// Shown at once, hidden after a delay; a new show in the meantime keeps it shown. Main thread only.
class ValueFlash {
public:
    // Runs `work` on the main thread once `delay` has passed.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // How the row's label eases between its name and the number.
    static constexpr std::chrono::milliseconds showDuration{150};
    static constexpr std::chrono::milliseconds fadeDuration{500};

    // Empty: a single-shot timer.
    explicit ValueFlash(Schedule schedule = {});
    ValueFlash(const ValueFlash&) = delete;
    ValueFlash& operator=(const ValueFlash&) = delete;

    const Observable<bool>& shows() const { return shows_; }

    // Shows the number, and drops any hide still waiting.
    void show();
    // Hides the number once `delay` has passed, unless it is shown again before.
    void hideAfter(std::chrono::milliseconds delay);

private:
    Schedule schedule_;
    Observable<bool> shows_{false};
    // Each show and each scheduled hide takes a new generation; a hide acts only under its own.
    std::shared_ptr<std::uint64_t> generation_ = std::make_shared<std::uint64_t>(0);
};

} // namespace sorv
