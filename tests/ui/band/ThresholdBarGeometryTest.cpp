/*
 * Checks the bar's arithmetic through tables of plain numbers, with no widget or window:
 * percentages become widths on a track, a pointer's place becomes a limit, and figures become
 * accessibility texts. The functions are static and each case stands alone, so a row can be added
 * or moved freely.
 */
#include "ui/band/ThresholdBarGeometry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorv {
namespace {

// Plays a load that has no usable figure; the cases below expect it to count as 0.
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Load and system are held to 0 to 100 percent before scaling. In the first row 60 and 20 percent
// of 200 give 120 and 40, the bright part is their difference, 80, and the thumb stands at 160.
TEST(ThresholdBarGeometry, FillsStayOnTheTrackAndTheThumbFollowsTheLimit) {
    struct Case {
        double width, load, system, threshold;
        double loadWidth, systemWidth, brightWidth, thumb;
    };
    const Case cases[] = {
        {200, 60, 20, 80, 120, 40, 80, 160},
        {200, 20, 60, 80, 40, 120, 0, 160}, // the system above the load leaves no bright part
        {200, 120, 0, 100, 200, 0, 200, 200},
        {200, -5, -5, 1, 0, 0, 0, 2},
        {200, nan, 10, 50, 0, 20, 0, 100},
        {0, 60, 20, 80, 0, 0, 0, 0},
        {122, 50, 25, 120, 61, 30.5, 30.5, 146.4}, // the thumb is not held on the track
    };
    for (const Case& c : cases) {
        const auto fills = ThresholdBarGeometry::fills(c.width, c.load, c.system, c.threshold);
        // Names the row in a failure of any of the four checks below.
        SCOPED_TRACE(testing::Message() << c.width << " " << c.load << " " << c.system << " " << c.threshold);
        EXPECT_DOUBLE_EQ(fills.loadWidth, c.loadWidth);
        EXPECT_DOUBLE_EQ(fills.systemWidth, c.systemWidth);
        EXPECT_DOUBLE_EQ(fills.brightWidth, c.brightWidth);
        EXPECT_DOUBLE_EQ(fills.thumbPosition, c.thumb);
    }
}

// The percentage is rounded, then held to 1 to 100: 100.8 of 200 is 50.4, giving 50, while 3 of
// 200 is 1.5, giving 2. A track without width still yields a limit in range.
TEST(ThresholdBarGeometry, APointerSetsAWholeLimitFromOneToAHundred) {
    struct Case {
        double x, width, limit;
    };
    const Case cases[] = {
        {0, 200, 1},     {1, 200, 1},   {101, 200, 51}, {100.8, 200, 50}, {100, 200, 50}, {200, 200, 100},
        {350, 200, 100}, {-40, 200, 1}, {5, 0, 100},    {0, 0, 1},        {2.9, 200, 1},  {3, 200, 2},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThresholdBarGeometry::limitAt(c.x, c.width), c.limit) << c.x << " on " << c.width;
    }
}

TEST(ThresholdBarGeometry, ThePointerIsOverTheThumbWithinHalfItsWidthAndTheSlop) {
    struct Case {
        double x;
        bool over;
    };
    // Thumb at 100, 8 wide, slop 4: a reach of 8 either side.
    const Case cases[] = {{100, true}, {108, true}, {92, true}, {108.1, false}, {91.9, false}, {130, false}};
    // Both ends of the reach count as on the thumb.
    for (const Case& c : cases) {
        EXPECT_EQ(ThresholdBarGeometry::isOverThumb(c.x, 100, 8, 4), c.over) << c.x;
    }
}

TEST(ThresholdBarGeometry, AccessibilityStepsByFiveWithinOneToAHundred) {
    struct Case {
        double limit, delta, result;
    };
    // Steps keep a fraction, as 37.5 to 42.5 shows, where a pointer sets whole limits.
    const Case cases[] = {{98, 5, 100}, {100, 5, 100}, {3, -5, 1}, {37.5, 5, 42.5}, {80, -5, 75}};
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ThresholdBarGeometry::stepped(c.limit, c.delta), c.result);
    }
}

TEST(ThresholdBarGeometry, AccessibilityTextsCutFiguresTowardZero) {
    EXPECT_EQ(ThresholdBarGeometry::accessibilityLabel("CPU"), "CPU limit");
    EXPECT_EQ(ThresholdBarGeometry::accessibilityValue(80, 45.9, 12.2),
              "80 percent, load 45 percent, system 12 percent");
    // A missing load is read out as 0, and 0.4 is cut to 0 too.
    EXPECT_EQ(ThresholdBarGeometry::accessibilityValue(37.9, nan, 0.4),
              "37 percent, load 0 percent, system 0 percent");
    EXPECT_EQ(ThresholdBarGeometry::resetActionName(80), "Reset to 80 percent");
}

} // namespace
} // namespace sorv
