/*
 * Checks the drag logic without a widget: tests call press, move, release and doubleClick with a
 * position and a track width, and compare the sequence of host calls. The same gestures also drive
 * a ValueFlash, whose fade waits on a manual scheduler, so tests step time to just before and
 * exactly at its end.
 */
#include "ui/band/ThresholdDrag.h"

#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "ui/band/ValueFlash.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sorv {
namespace {

using Calls = std::vector<std::string>;

// A bar 200 points wide over a limit the test holds, recording what the drag asks of its host.
class ThresholdDragTest : public ::testing::Test {
protected:
    // host() runs while members are still being set up, but its lambdas only capture this. The
    // drag is declared last, so all that they reach exists by then.
    ThresholdDragTest() : flash(delays.function()), drag(host(), flash, 80) {}

    ThresholdDrag::Host host() {
        return {
            [this] { return limit; },
            [this](double value) {
                limit = value;
                calls.push_back("set " + std::to_string(static_cast<int>(value)));
            },
            [this] { calls.push_back("drag"); },
            [this] { calls.push_back("release"); },
        };
    }

    bool shown() const { return flash.shows()(); }

    test::ManualClock clock;
    test::ManualScheduler delays{clock};
    ValueFlash flash;
    double limit = 60;
    Calls calls;
    ThresholdDrag drag;
};

TEST_F(ThresholdDragTest, AClickSetsTheLimitWhereItLandsThenReleasesAndTheNumberFadesLater) {
    drag.press(101, 200);
    EXPECT_EQ(calls, (Calls{"set 51", "drag"}));
    EXPECT_TRUE(shown());

    // The fade counts from the release, 0.4 after an ordinary drag.
    drag.release();
    EXPECT_EQ(calls, (Calls{"set 51", "drag", "release"})) << "the end writes no limit";
    EXPECT_EQ(limit, 51);
    delays.advance(0.399);
    EXPECT_TRUE(shown());
    delays.advance(0.001);
    EXPECT_FALSE(shown());
}

TEST_F(ThresholdDragTest, EveryDragStepWritesAndReselectsAndThePointerPastTheEndsKeepsOneOrAHundred) {
    drag.press(20, 200);
    drag.move(60, 200);
    drag.move(300, 200);
    drag.move(-10, 200);
    drag.release();
    EXPECT_EQ(calls,
              (Calls{"set 10", "drag", "set 30", "drag", "set 100", "drag", "set 1", "drag", "release"}));

    // The drag above has ended, so a stray move and release must reach neither the limit nor the
    // host.
    calls.clear();
    drag.move(100, 200);
    drag.release();
    EXPECT_TRUE(calls.empty()) << "no press, no drag";
}

TEST_F(ThresholdDragTest, ADoubleClickFollowsBothClicksThenResetsAndFlashesLonger) {
    // The two clicks set 50 / 200 = 25 and 150 / 200 = 75 percent. The double click adds no second
    // 75, only the reset to 80.
    drag.press(50, 200);
    drag.release();
    drag.press(150, 200);
    drag.doubleClick(150, 200);
    drag.release();
    EXPECT_EQ(calls,
              (Calls{"set 25", "drag", "release", "set 75", "drag", "release", "set 80", "drag", "release"}));
    EXPECT_EQ(limit, 80);

    delays.advance(0.4);
    EXPECT_TRUE(shown()) << "the reset's fade waits longer than a drag's";
    delays.advance(0.5);
    EXPECT_FALSE(shown());
}

TEST_F(ThresholdDragTest, ANewStepBeforeTheFadeKeepsTheNumberShown) {
    drag.press(100, 200);
    drag.release();
    // The first fade is due at 0.4, but a new press comes at 0.3. At 0.5 the number must still
    // stand, and only the second release starts the count afresh.
    delays.advance(0.3);
    drag.press(120, 200);
    delays.advance(0.2);
    EXPECT_TRUE(shown()) << "the first release's fade has gone stale";
    drag.release();
    delays.advance(0.399);
    EXPECT_TRUE(shown());
    delays.advance(0.001);
    EXPECT_FALSE(shown());
}

TEST_F(ThresholdDragTest, ResetWritesTheDefaultThenDragsThenReleases) {
    drag.resetToDefault();
    EXPECT_EQ(calls, (Calls{"set 80", "drag", "release"}));
    EXPECT_TRUE(shown());
    // A reset keeps its number for 0.9, against 0.4 for a drag.
    delays.advance(0.899);
    EXPECT_TRUE(shown());
    delays.advance(0.001);
    EXPECT_FALSE(shown());
}

TEST_F(ThresholdDragTest, AccessibilityStepsOnlyWriteTheLimit) {
    limit = 98;
    drag.increment();
    // Already at 100, the step still writes 100 again.
    drag.increment();
    limit = 3;
    drag.decrement();
    EXPECT_EQ(calls, (Calls{"set 100", "set 100", "set 1"}));
    EXPECT_FALSE(shown());
    // No fade is left waiting, since no number was shown.
    EXPECT_EQ(delays.pendingCount(), 0u);
}

} // namespace
} // namespace sorv
