/*
 * Checks the clock that paces Qt's animations: how long a frame lasts, and how time is handed to a
 * running animation. Frames are shorter for one second after user input and longer otherwise. The
 * time comes from a manual clock that the tests advance, while the timer behind the frames still
 * needs the real event loop, hence the waits.
 */
#include "ui/FrameClock.h"

#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include <chrono>
#include <optional>

namespace sorv {
namespace {

using std::chrono::milliseconds;

TEST(FrameClock, FramesComeFasterForASecondAfterTheUsersHand) {
    // The second is open at its end: 999 ms after input is still fast, 1000 ms is not. No input at
    // all counts as slow.
    const struct {
        std::optional<milliseconds> sinceInput;
        milliseconds interval;
    } cases[] = {
        {std::nullopt, FrameClock::ownInterval},         {milliseconds(0), FrameClock::handInterval},
        {milliseconds(999), FrameClock::handInterval},   {milliseconds(1000), FrameClock::ownInterval},
        {milliseconds(60'000), FrameClock::ownInterval},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameClock::intervalFor(c.sinceInput), c.interval)
            << (c.sinceInput ? c.sinceInput->count() : -1);
    }
    EXPECT_EQ(FrameClock::ownInterval.count(), 50);
    EXPECT_EQ(FrameClock::handInterval.count(), 16);
}

TEST(FrameClock, AKeyOrAClickMakesTheFramesFastUntilASecondHasPassed) {
    test::ManualClock clock;
    FrameClock frames(clock);
    QWidget widget;
    EXPECT_EQ(frames.interval(), FrameClock::ownInterval);

    // The key goes to an unrelated widget, so the clock notices input without being told of it.
    QTest::keyClick(&widget, Qt::Key_P);
    EXPECT_EQ(frames.interval(), FrameClock::handInterval);
    clock.advance(0.9);
    EXPECT_EQ(frames.interval(), FrameClock::handInterval);
    // Together with the 0.9 before, this reaches the full second, where the fast frames end.
    clock.advance(0.1);
    EXPECT_EQ(frames.interval(), FrameClock::ownInterval);

    QTest::mouseClick(&widget, Qt::LeftButton);
    EXPECT_EQ(frames.interval(), FrameClock::handInterval);
}

// Qt adds the driver's time to where the driver started; a clock counted from its own making would
// throw an animation started later straight to its end.
TEST(FrameClock, AnAnimationStartedLongAfterTheClockWasMadeTakesItsWholeDuration) {
    test::ManualClock clock;
    FrameClock frames(clock);
    frames.install();
    clock.advance(10);

    QVariantAnimation animation;
    animation.setStartValue(0.0);
    animation.setEndValue(100.0);
    animation.setDuration(300);
    QSignalSpy steps(&animation, &QVariantAnimation::valueChanged);
    QSignalSpy finished(&animation, &QAbstractAnimation::finished);
    animation.start();
    // Qt starts the driver from the event loop, not inside start(), so time may only be advanced
    // once it runs.
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.isRunning(); }, 1000));

    // 0.15 s is half of the 300 ms, so the value should be near 50 of 100.
    clock.advance(0.15);
    // Earlier steps are dropped so that the spy holds only those made after the advance.
    steps.clear();
    ASSERT_TRUE(steps.wait(1000)) << "the clock steps the animation on its own timer";
    EXPECT_NEAR(animation.currentValue().toDouble(), 50, 1);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);

    clock.advance(0.15);
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 100);
    // Undoes install(), so that later animations in this process do not depend on this local
    // clock.
    frames.uninstall();
}

} // namespace
} // namespace sorv
