/*
 * Loads the open count at construction, stores it at each registered opening, and holds the resets
 * of the search fields and the step of the close generation that closing the panel calls for.
 */
#include "panel/PopoverState.h"

#include <utility>

namespace sorv {

PopoverState::PopoverState(std::shared_ptr<platform::UserDefaults> defaults)
    : defaults_(std::move(defaults)) {
    openCount = defaults_->integerValue(openCountKey).value_or(0);
    defaults_->remove(legacyUserHeightKey);
}

void PopoverState::registerOpen() {
    // Adding as unsigned makes the largest count wrap round instead of overflowing a signed
    // integer.
    openCount = static_cast<std::int64_t>(static_cast<std::uint64_t>(openCount()) + 1);
    defaults_->setInteger(openCountKey, openCount());
}

void PopoverState::dismissSearch() {
    isSearchRevealed = false;
    searchQuery = std::string();
    requestSearchFocus = false;
}

void PopoverState::advanceCloseGeneration() {
    closeGeneration = static_cast<std::int64_t>(static_cast<std::uint64_t>(closeGeneration) + 1);
}

} // namespace sorv
