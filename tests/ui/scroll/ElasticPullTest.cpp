/*
 * Checks the arithmetic of an elastic pull with plain numbers and runs its spring on a clock the
 * test moves. Distances go in through scroll, which keeps what it can as a pull and returns what
 * it did not use. The resisted result is read from overscroll, and release followed by repeated
 * advance brings it back to zero.
 */
#include "ui/scroll/ElasticPull.h"

#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <limits>

namespace sorv {
namespace {

TEST(ElasticPull, TheBandGivesLessTheFartherItIsPulledAndNeverTheWholeArea) {
    constexpr double area = 148;
    double previous = 0;
    // Starting at one point of movement per point pulled makes the first check demand that 10
    // points of pull move the content by less than 10.
    double previousGain = 1;
    for (double distance = 10; distance <= 2000; distance += 10) {
        const double moved = ElasticPull::resisted(distance, area);
        EXPECT_GT(moved, previous) << distance;
        EXPECT_LT(moved, area) << distance;
        EXPECT_LT(moved, distance) << distance;
        EXPECT_LT(moved - previous, previousGain * 10 + 1e-9) << distance;
        previousGain = (moved - previous) / 10;
        previous = moved;
        EXPECT_NEAR(ElasticPull::unresisted(moved, area), distance, 1e-6 * distance) << distance;
    }
    const struct {
        double distance;
        double dimension;
    } nothing[] = {{0, area}, {-20, area}, {50, 0}, {std::numeric_limits<double>::quiet_NaN(), area}};
    for (const auto& c : nothing) {
        EXPECT_EQ(ElasticPull::resisted(c.distance, c.dimension), 0) << c.distance << " " << c.dimension;
    }
}

TEST(ElasticPull, PullsWhileScrolledAndSpringsBackWithoutOvershootOnceReleased) {
    test::ManualClock clock;
    ElasticPull pull;
    EXPECT_EQ(pull.scroll(48, 148), 0);
    EXPECT_EQ(pull.scroll(48, 148), 0);
    const double pulled = pull.overscroll();
    EXPECT_GT(pulled, 34);
    EXPECT_DOUBLE_EQ(pulled, ElasticPull::resisted(96, 148));

    pull.release(clock.monotonicNow());
    EXPECT_TRUE(pull.isReturning());
    double previous = pulled;
    int frames = 0;
    // The first advance falls at the moment of release, so the position may still equal the pulled
    // one. The limit of 600 frames, ten seconds, ends a spring that does not settle.
    while (!pull.advance(clock.monotonicNow())) {
        EXPECT_LE(pull.overscroll(), previous);
        EXPECT_GT(pull.overscroll(), 0);
        previous = pull.overscroll();
        clock.advance(1.0 / 60);
        ASSERT_LT(++frames, 600);
    }
    EXPECT_EQ(pull.overscroll(), 0);
    EXPECT_FALSE(pull.isReturning());
}

TEST(ElasticPull, ScrollingBackGivesThePullUpFirstAndHandsOnTheRest) {
    ElasticPull pull;
    pull.scroll(60, 148);
    EXPECT_EQ(pull.scroll(-20, 148), 0);
    EXPECT_DOUBLE_EQ(pull.overscroll(), ElasticPull::resisted(40, 148));
    // Of the 100 points 40 undo the remaining pull, and the other 60 come back unused with their
    // sign.
    EXPECT_DOUBLE_EQ(pull.scroll(-100, 148), -60);
    EXPECT_EQ(pull.overscroll(), 0);
}

TEST(ElasticPull, ScrollingDuringTheReturnCatchesTheContentWhereItIs) {
    test::ManualClock clock;
    ElasticPull pull;
    pull.scroll(120, 148);
    pull.release(clock.monotonicNow());
    clock.advance(0.1);
    pull.advance(clock.monotonicNow());
    const double caught = pull.overscroll();
    ASSERT_GT(caught, 0);

    // Even a scroll of zero ends the return and keeps the content where the spring had brought it.
    pull.scroll(0, 148);
    EXPECT_FALSE(pull.isReturning());
    EXPECT_NEAR(pull.overscroll(), caught, 1e-9);
    pull.scroll(10, 148);
    EXPECT_GT(pull.overscroll(), caught);
    // A release with nothing pulled has nothing to bring back.
    ElasticPull still;
    still.release(clock.monotonicNow());
    EXPECT_FALSE(still.isReturning());
}

} // namespace
} // namespace sorv
