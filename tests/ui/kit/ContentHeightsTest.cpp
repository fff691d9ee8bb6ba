/*
 * Checks the list's height in both modes: fitted to the number of rows, or whatever is left of a
 * height the user chose.
 */
#include "ui/kit/ContentHeights.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorv {
namespace {

TEST(ContentHeights, AutoHeightFollowsOneToThreeRows) {
    // Counts are held to 1..3 and each row after the first adds 46. Without a user height, band
    // and search don't matter.
    const std::pair<std::int64_t, double> cases[] = {{-1, 56}, {0, 56},  {1, 56},
                                                     {2, 102}, {3, 148}, {7, 148}};
    for (const auto& [count, height] : cases) {
        EXPECT_EQ(ContentHeights::autoHeight(count), height) << count;
        EXPECT_EQ(ContentHeights::listHeight(std::nullopt, 80, true, count), height) << count;
    }
}

TEST(ContentHeights, AUserHeightLeavesTheListWhatTheSectionsAboveDoNot) {
    struct Case {
        double user;
        double band;
        bool search;
        double list;
    };
    // 400 - 80 - 1 = 319, and the search takes 35 more, giving 284. Results below 60, and
    // not-a-number, become 60.
    const Case cases[] = {
        {400, 80, false, 319}, {400, 80, true, 284},
        {150, 100, false, 60}, {std::numeric_limits<double>::quiet_NaN(), 80, false, 60},
        {141, 80, false, 60},  {142, 80, true, 60},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ContentHeights::listHeight(c.user, c.band, c.search, 7), c.list)
            << c.user << " " << c.search;
    }
}

} // namespace
} // namespace sorv
