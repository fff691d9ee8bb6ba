/*
 * Checks how list rows move when the list changes: UnfoldTransition is given the rows' final slots
 * through setRows, is moved along by setProgress, and answers with the frames to show at that
 * moment. UnfoldAnimator wraps it with a clock and a signal. Progress is time, not distance, so
 * tests that want a half-way picture ask timeFor for the moment when the eased curve reaches one
 * half.
 */
#include "ui/list/UnfoldTransition.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/list/UnfoldAnimator.h"

#include <gtest/gtest.h>

#include <QEasingCurve>
#include <QSignalSpy>

namespace sorv {
namespace {

// Three 36-point rows 10 apart.
std::vector<RowSlot> stack(std::initializer_list<pid_t> ids) {
    std::vector<RowSlot> rows;
    double y = 0;
    // Ids 1, 2, 3 get the tops 0, 46 and 92. The step is 36 plus the gap of 10 that the
    // transitions here are built with; the two must agree for the expected heights to hold.
    for (const pid_t id : ids) {
        rows.push_back(RowSlot{id, y, 36});
        y += 46;
    }
    return rows;
}

// The time at which the ease-out curve reaches `eased`.
double timeFor(double eased) {
    const QEasingCurve curve = easeOutCurve();
    double low = 0;
    double high = 1;
    // Bisection: whichever bound lies on the wrong side of the target moves to the middle, which
    // works because the curve rises throughout. Sixty halvings narrow the range to about the
    // precision of a double.
    for (int i = 0; i < 60; ++i) {
        const double mid = (low + high) / 2;
        (curve.valueForProgress(mid) < eased ? low : high) = mid;
    }
    return (low + high) / 2;
}

TEST(UnfoldTransition, WithoutAnimationRowsStandAtOnce) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1, 2, 3}), false);
    EXPECT_FALSE(transition.isRunning());
    transition.setRows(stack({3, 1}), false);
    const auto frames = transition.frames();
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].id, 3);
    EXPECT_EQ(frames[0].y, 0);
    EXPECT_EQ(frames[1].id, 1);
    EXPECT_EQ(frames[1].y, 46);
    EXPECT_EQ(frames[1].height, 36);
    EXPECT_EQ(frames[1].opacity, 1);
    // The bottom of the last row, 46 + 36, with no gap after it.
    EXPECT_EQ(transition.contentHeight(), 82);
}

TEST(UnfoldTransition, ANewRowGrowsDownwardFromItsTopWhileFadingInAndTheRowsBelowMove) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1, 3}), false);
    transition.setRows(stack({1, 2, 3}), true);
    ASSERT_TRUE(transition.isRunning());

    const auto start = transition.frame(2);
    ASSERT_TRUE(start);
    EXPECT_EQ(start->y, 46);
    EXPECT_EQ(start->height, 0);
    EXPECT_EQ(start->opacity, 0);
    // Row 3 still stands where it was; at the start the new row takes no room, gap included.
    EXPECT_EQ(transition.frame(3)->y, 46);

    // Half-way along the curve: half its height shows from its top, at half opacity.
    transition.setProgress(timeFor(0.5));
    const auto half = transition.frame(2);
    EXPECT_NEAR(half->y, 46, 1e-9);
    EXPECT_NEAR(half->height, 18, 1e-6);
    // The full height stays known while half of it shows, so the row's content need not be
    // squeezed.
    EXPECT_EQ(half->naturalHeight, 36);
    EXPECT_NEAR(half->opacity, 0.5, 1e-6);
    // Row 3 travels from 46 to 92, the new row's height and gap together, and has done 23 of it.
    EXPECT_NEAR(transition.frame(3)->y, 46 + 23, 1e-6);

    transition.setProgress(1);
    EXPECT_FALSE(transition.isRunning());
    EXPECT_EQ(transition.frame(2)->height, 36);
    EXPECT_EQ(transition.frame(3)->y, 92);
}

TEST(UnfoldTransition, ALeavingRowFoldsUpwardWhereItStoodAndIsGoneAtTheEnd) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1, 2, 3}), false);
    transition.setRows(stack({1, 3}), true);
    auto leaving = transition.frame(2);
    ASSERT_TRUE(leaving);
    // The row is no longer in the list that was set, but keeps a frame, marked as leaving, until
    // the transition ends.
    EXPECT_TRUE(leaving->leaving);
    EXPECT_EQ(leaving->height, 36);
    EXPECT_EQ(leaving->opacity, 1);
    // It keeps its place in the order, between the rows around it.
    const auto frames = transition.frames();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[1].id, 2);

    transition.setProgress(timeFor(0.5));
    leaving = transition.frame(2);
    EXPECT_EQ(leaving->y, 46);
    EXPECT_NEAR(leaving->height, 18, 1e-6);
    // Back from 92 to 46, half-way at 69.
    EXPECT_NEAR(transition.frame(3)->y, 92 - 23, 1e-6);

    transition.setProgress(1);
    EXPECT_FALSE(transition.frame(2));
    EXPECT_EQ(transition.frames().size(), 2u);
    EXPECT_EQ(transition.frame(3)->y, 46);
}

TEST(UnfoldTransition, ARowArrivingWhereAnotherLeavesOpensBelowItAndTheRowsBelowMakeRoomForBoth) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1, 2, 3}), false);
    transition.setRows(stack({1, 4, 3}), true);

    transition.setProgress(timeFor(0.5));
    const auto leaving = transition.frame(2);
    const auto arriving = transition.frame(4);
    ASSERT_TRUE(leaving && arriving);
    EXPECT_EQ(leaving->y, 46) << "the leaving row folds where it stood";
    EXPECT_NEAR(leaving->height, 18, 1e-6);
    EXPECT_NEAR(arriving->height, 18, 1e-6);
    // Half of each shows, one under the other, with what is left of the gap between them.
    EXPECT_NEAR(arriving->y, 46 + 18 + 5, 1e-6);
    // The arriving row ends at 69 + 18 = 87, so with the other half gap row 3 may not rise above
    // 92, which is also where it starts and ends.
    EXPECT_GE(transition.frame(3)->y, arriving->y + arriving->height + 5 - 1e-6);

    transition.setProgress(1);
    EXPECT_EQ(transition.frame(4)->y, 46);
    EXPECT_EQ(transition.frame(3)->y, 92);
    EXPECT_FALSE(transition.frame(2));
}

// Rows that arrive and leave together never share a band of the list, at any moment of the transition.
TEST(UnfoldTransition, RowsArrivingAndLeavingTogetherNeverOverlap) {
    struct Case {
        const char* what;
        std::initializer_list<pid_t> before;
        std::initializer_list<pid_t> after;
    };
    const Case cases[] = {
        {"one replaced in the middle", {1, 2, 3}, {1, 4, 3}},
        {"the first replaced", {1, 2}, {3, 2}},
        {"the last replaced", {1, 2}, {1, 3}},
        {"two replaced by two", {1, 2, 3}, {4, 5, 3}},
        {"all replaced by more", {1, 2}, {3, 4, 5}},
        {"all leave", {1, 2, 3}, {}},
    };
    for (const Case& c : cases) {
        UnfoldTransition transition(10);
        transition.setRows(stack(c.before), false);
        transition.setRows(stack(c.after), true);
        for (int step = 0; step <= 20; ++step) {
            transition.setProgress(step / 20.0);
            const auto frames = transition.frames();
            // Lies above any allowed top, so the first row always passes.
            double bottom = -1;
            for (const RowFrame& frame : frames) {
                EXPECT_GE(frame.y, 0) << c.what << ", row " << frame.id << " at step " << step;
                // A row folded to nothing covers no band, so it neither has to clear the one above
                // nor moves the bottom on.
                if (frame.height > 1e-9) {
                    EXPECT_GE(frame.y, bottom - 1e-9)
                        << c.what << ", row " << frame.id << " at step " << step;
                    bottom = frame.y + frame.height;
                }
            }
        }
        EXPECT_FALSE(transition.isRunning()) << c.what;
        // Each row adds 46 and the last has no gap below: three rows make 128. The empty list is
        // set apart because the formula would give -10.
        EXPECT_DOUBLE_EQ(transition.contentHeight(), stack(c.after).empty() ? 0 : 46.0 * c.after.size() - 10)
            << c.what;
    }
}

TEST(UnfoldTransition, AChangeDuringATransitionStartsFromWhereTheRowsAre) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1, 2}), false);
    transition.setRows(stack({2, 1}), true);
    transition.setProgress(timeFor(0.5));
    // Row 1 is on its way from 0 to 46.
    EXPECT_NEAR(transition.frame(1)->y, 23, 1e-6);

    // Row 1 comes back to the top: it starts from half-way, not from either end.
    transition.setRows(stack({1, 2}), true);
    EXPECT_NEAR(transition.frame(1)->y, 23, 1e-6);
    transition.setProgress(1);
    EXPECT_EQ(transition.frame(1)->y, 0);

    // A row leaving and coming back before it is gone unfolds again from what still shows.
    transition.setRows(stack({1}), true);
    transition.setProgress(timeFor(0.5));
    transition.setRows(stack({1, 2}), true);
    const auto back = transition.frame(2);
    EXPECT_FALSE(back->leaving);
    // Half-way through folding, 18 of its 36 still showed; starting over from 0 would make it
    // blink.
    EXPECT_NEAR(back->height, 18, 1e-6);
    transition.setProgress(1);
    EXPECT_EQ(transition.frame(2)->height, 36);
    EXPECT_EQ(transition.frames().size(), 2u);
}

TEST(UnfoldTransition, AnUnanimatedChangeJoinsARunningTransition) {
    UnfoldTransition transition(10);
    transition.setRows(stack({1}), false);
    transition.setRows(stack({1, 2}), true);
    transition.setProgress(timeFor(0.5));
    // Row 2 grew taller meanwhile: it keeps growing from where it started, toward its new height.
    transition.setRows({RowSlot{1, 0, 36}, RowSlot{2, 46, 50}}, false);
    EXPECT_TRUE(transition.isRunning());
    // Half-way from 0 to the new height of 50. Keeping the old goal would give 18, and starting
    // afresh would lose the progress already made.
    EXPECT_NEAR(transition.frame(2)->height, 25, 1e-6);
    transition.setProgress(1);
    EXPECT_EQ(transition.frame(2)->height, 50);
}

TEST(UnfoldAnimator, WithoutAnimationItReportsTheFinalFramesAtOnce) {
    UnfoldAnimator animator(10);
    QSignalSpy changes(&animator, &UnfoldAnimator::framesChanged);
    animator.setRows(stack({1, 2}), false);
    animator.setRows(stack({2}), false);
    // One signal for each call, although nothing is animated: listeners have no other cue to place
    // the rows.
    EXPECT_EQ(changes.count(), 2);
    EXPECT_FALSE(animator.isRunning());
    ASSERT_EQ(animator.transition().frames().size(), 1u);
    EXPECT_EQ(animator.transition().frame(2)->y, 0);

    // Animated, it starts from the present frames and runs on its own clock.
    animator.setRows(stack({1, 2}), true);
    EXPECT_TRUE(animator.isRunning());
    // The starting frames are reported at once. No event loop runs in this test, so the clock adds
    // no further signals.
    EXPECT_EQ(changes.count(), 3);
    EXPECT_EQ(animator.transition().frame(1)->height, 0);
    // Row 2 has yet to move toward 46, making room for row 1 above it.
    EXPECT_EQ(animator.transition().frame(2)->y, 0);
}

} // namespace
} // namespace sorv
