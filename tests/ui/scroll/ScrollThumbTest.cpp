/*
 * Checks where a scroll thumb lies and when it shows, without a widget. The geometry cases give a
 * fresh thumb its viewport and content and compare the rectangle it computes for an area 100 wide.
 * In the visibility tests activities raise a generation number and leave hide checks on a
 * scheduler the test moves; a check hides the thumb if no later activity has come in.
 */
#include "ui/scroll/ScrollThumb.h"

#include "common/ManualClock.h"
#include "common/ManualScheduler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

namespace sorv {
namespace {

struct GeometryCase {
    const char* name;
    double viewport;
    double content;
    double offset;
    std::optional<QRectF> thumb;
};

// In the first case the track is 200 less 3 at each end, 194, and the thumb takes the visible
// share, 194 * 200 / 400 = 97. Half of the scroll range moves it by half of the free 97, to 3 +
// 48.5 = 51.5. With content of 4000 the share would be 9.7, so the minimum of 20 applies.
TEST(ScrollThumb, LiesWhereTheContentIsScrolledToAndNeverShorterThanTwentyPoints) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN();
    const std::vector<GeometryCase> cases = {
        {"half way down", 200, 400, 100, QRectF(94, 51.5, 3, 97)},
        {"at the top", 200, 400, 0, QRectF(94, 3, 3, 97)},
        {"very long content, at the top", 200, 4000, 0, QRectF(94, 3, 3, 20)},
        {"very long content, at the bottom", 200, 4000, 3800, QRectF(94, 177, 3, 20)},
        {"pulled past the top keeps its length", 200, 400, -40, QRectF(94, 3, 3, 97)},
        {"pushed past the bottom", 200, 400, 260, QRectF(94, 100, 3, 97)},
        {"an area too short for a track", 20, 100, 50, QRectF(94, 3, 3, 20)},
        {"content that fits", 200, 200, 0, std::nullopt},
        {"content shorter than the area", 200, 120, 0, std::nullopt},
        {"not measured yet", 0, 400, 0, std::nullopt},
        {"content not a number", 200, nan, 0, std::nullopt},
    };
    for (const GeometryCase& c : cases) {
        ScrollThumb thumb([](auto, auto) {}, {});
        thumb.viewportChanged(c.viewport);
        thumb.contentFrameChanged(-c.offset, c.content);
        const std::optional<QRectF> rect = thumb.thumbRect(100);
        ASSERT_EQ(rect.has_value(), c.thumb.has_value()) << c.name;
        if (rect) {
            EXPECT_DOUBLE_EQ(rect->left(), c.thumb->left()) << c.name;
            EXPECT_DOUBLE_EQ(rect->top(), c.thumb->top()) << c.name;
            EXPECT_DOUBLE_EQ(rect->width(), c.thumb->width()) << c.name;
            EXPECT_DOUBLE_EQ(rect->height(), c.thumb->height()) << c.name;
        }
    }
}

// A thumb whose hide checks run on a clock the test moves, recording each change of its visibility.
class ThumbVisibility : public ::testing::Test {
protected:
    test::ManualClock clock;
    test::ManualScheduler scheduler{clock};
    std::vector<bool> changes;
    // Declared last and so destroyed first, while the scheduler and the list its callback writes
    // to still exist.
    std::unique_ptr<ScrollThumb> thumb = std::make_unique<ScrollThumb>(
        scheduler.function(), [this](bool visible) { changes.push_back(visible); });
};

TEST_F(ThumbVisibility, ShowsOnActivityAndHidesAfterTheLastOneHasGoneQuiet) {
    thumb->viewportChanged(200);
    thumb->contentFrameChanged(0, 400);
    EXPECT_FALSE(thumb->isThumbVisible());

    thumb->pointerEntered();
    EXPECT_TRUE(thumb->isThumbVisible());
    scheduler.advance(1.0);
    // A second activity before the first has gone quiet: the first check finds a newer generation.
    thumb->contentFrameChanged(-30, 400);
    // At 1.25 s the first check is past due, but the activity at 1.0 s keeps the thumb up until
    // some time between 2.15 s and 2.25 s.
    scheduler.advance(0.25);
    EXPECT_TRUE(thumb->isThumbVisible());
    scheduler.advance(0.9);
    EXPECT_TRUE(thumb->isThumbVisible());
    scheduler.advance(0.1);
    EXPECT_FALSE(thumb->isThumbVisible());
    EXPECT_EQ(changes, (std::vector<bool>{true, false}));

    // An activity while hidden (or fading out) shows it again.
    thumb->noteActivity();
    EXPECT_EQ(changes, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(thumb->activityGeneration(), 3);
}

TEST_F(ThumbVisibility, AMoveOfHalfAPointIsNoActivity) {
    thumb->contentFrameChanged(-10, 400);
    ASSERT_EQ(thumb->activityGeneration(), 1);
    scheduler.advance(2);
    const struct {
        double top;
        bool activity;
    } moves[] = {
        {-10.5, false}, {-11.01, true}, {-11.01, false}, {std::numeric_limits<double>::quiet_NaN(), false}};
    // The step from -10.5 to -11.01 is 0.51, just over half a point; repeating a position or
    // passing one that is not a number leaves the generation as it was.
    for (const auto& move : moves) {
        const auto before = thumb->activityGeneration();
        thumb->contentFrameChanged(move.top, 400);
        EXPECT_EQ(thumb->activityGeneration() - before, move.activity ? 1 : 0) << move.top;
    }
}

TEST_F(ThumbVisibility, AHideCheckThatOutlivesItsThumbDoesNothing) {
    thumb->noteActivity();
    // The check is still queued when the thumb goes, and running it must add no false to the list.
    thumb.reset();
    scheduler.advance(2);
    EXPECT_EQ(changes, (std::vector<bool>{true}));
}

} // namespace
} // namespace sorv
