#pragma once

#include "platform/UserDefaults.h"
#include "support/Observable.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorv {

// The floating panel's shared state. Published fields notify at every assignment, also of an equal value;
// `objectChanged` fires after each of them. Main thread only. Only the open count outlives the process.
class PopoverState {
public:
    static constexpr const char* openCountKey = "sorv.popover.openCount";
    // An older version kept the card height here; it is dropped at every start.
    static constexpr const char* legacyUserHeightKey = "sorv.popover.userHeight";

    explicit PopoverState(std::shared_ptr<platform::UserDefaults> defaults);
    PopoverState(const PopoverState&) = delete;
    PopoverState& operator=(const PopoverState&) = delete;

    // Any published field was assigned.
    Signal<> objectChanged;

    Observable<bool> isDetached{false, &objectChanged};
    std::function<void()> onClose = [] {};
    // 120 to 700 when the user set it; absent while the card follows its content.
    Observable<std::optional<double>> userHeight{std::nullopt, &objectChanged};
    // The card's last measured height, written by the canvas.
    double formHeight = 0;
    Observable<bool> isResizing{false, &objectChanged};
    Observable<bool> isTwoLinesTipDismissed{false, &objectChanged};
    Observable<bool> showsHistory{false, &objectChanged};
    Observable<bool> isSearchRevealed{false, &objectChanged};
    Observable<std::string> searchQuery{std::string(), &objectChanged};
    Observable<bool> requestSearchFocus{false, &objectChanged};
    // Advanced, wrapping, at every closing; a countdown started under another value acts no more.
    std::int64_t closeGeneration = 0;
    Observable<std::int64_t> openCount{0, &objectChanged};

    void registerOpen();
    void dismissSearch();
    void advanceCloseGeneration();

private:
    std::shared_ptr<platform::UserDefaults> defaults_;
};

} // namespace sorv
