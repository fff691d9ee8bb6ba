/*
 * Checks what the popover's state keeps between runs and how it announces its changes. Every test
 * builds a state over a settings file in its own temporary folder. The tests about stored values
 * look at that file through a separate defaults object, so they see what was written and not what
 * the state remembers. The search test connects its listeners before it acts, so that the order
 * and number of announcements can be compared with a single call.
 */
#include "panel/PopoverState.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace sorv {
namespace {

class PopoverStateTest : public ::testing::Test {
protected:
    // Makes a new object over the same file on each call, so a value set through one must be
    // visible through the next.
    std::shared_ptr<platform::UserDefaults> defaults() const {
        return std::make_shared<platform::UserDefaults>(dir_.filePath("settings.ini").toStdString());
    }

private:
    QTemporaryDir dir_;
};

TEST_F(PopoverStateTest, OpenCountStartsFromTheStoredValueAndEveryOpeningStoresIt) {
    {
        PopoverState fresh(defaults());
        EXPECT_EQ(fresh.openCount(), 0);
        std::vector<std::int64_t> published;
        const auto subscription = fresh.openCount.onAssign([&](std::int64_t v) { published.push_back(v); });
        fresh.registerOpen();
        EXPECT_EQ(published, std::vector<std::int64_t>{1});
        EXPECT_EQ(defaults()->integerValue(PopoverState::openCountKey), 1);
        fresh.registerOpen();
    }
    // The first state is gone by now, so the 2 can come only from the settings: 0 plus two
    // openings. The third opening then stores 3.
    PopoverState restarted(defaults());
    EXPECT_EQ(restarted.openCount(), 2);
    restarted.registerOpen();
    EXPECT_EQ(defaults()->integerValue(PopoverState::openCountKey), 3);
}

TEST_F(PopoverStateTest, AHeightLeftByAnEarlierVersionIsDroppedAtStart) {
    defaults()->setDouble(PopoverState::legacyUserHeightKey, 450);
    ASSERT_TRUE(defaults()->contains(PopoverState::legacyUserHeightKey));

    const PopoverState state(defaults());
    EXPECT_FALSE(defaults()->contains(PopoverState::legacyUserHeightKey));
    EXPECT_FALSE(state.userHeight().has_value());
    EXPECT_FALSE(state.isDetached());
    EXPECT_FALSE(state.isResizing());
    EXPECT_EQ(state.formHeight, 0);
    EXPECT_EQ(state.closeGeneration, 0);
}

TEST_F(PopoverStateTest, DismissSearchPublishesItsThreeChangesInOrderEvenWhenNothingChanges) {
    PopoverState state(defaults());
    std::vector<std::string> heard;
    const auto revealed = state.isSearchRevealed.onAssign([&](bool) { heard.push_back("revealed"); });
    const auto query = state.searchQuery.onAssign([&](const std::string&) { heard.push_back("query"); });
    const auto focus = state.requestSearchFocus.onAssign([&](bool) { heard.push_back("focus"); });
    int objectChanges = 0;
    const auto object = state.objectChanged.connect([&] { ++objectChanges; });

    state.dismissSearch();
    EXPECT_EQ(heard, (std::vector<std::string>{"revealed", "query", "focus"}));
    // The object announces once per assigned field, on top of the field's own announcement: three
    // fields, so three for one dismissal.
    EXPECT_EQ(objectChanges, 3);

    state.isSearchRevealed = true;
    state.searchQuery = "fire";
    state.requestSearchFocus = true;
    heard.clear();
    state.dismissSearch();
    EXPECT_EQ(heard, (std::vector<std::string>{"revealed", "query", "focus"}));
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_FALSE(state.requestSearchFocus());
}

TEST_F(PopoverStateTest, CloseGenerationWrapsAtTheLargestValue) {
    PopoverState state(defaults());
    state.advanceCloseGeneration();
    EXPECT_EQ(state.closeGeneration, 1);
    // Adding 1 to the largest signed value is undefined in C++, so the step has to wrap on
    // purpose: 9223372036854775807 is followed by -9223372036854775808.
    state.closeGeneration = std::numeric_limits<std::int64_t>::max();
    state.advanceCloseGeneration();
    EXPECT_EQ(state.closeGeneration, std::numeric_limits<std::int64_t>::min());
}

} // namespace
} // namespace sorv
