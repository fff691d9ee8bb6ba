#include "ui/kit/FrameClock.h"

#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <QSignalSpy>
#include <QTest>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

namespace sorv {
namespace {

using std::chrono::nanoseconds;

// Timers wake a little after a frame is due.
void advancePast(test::ManualClock& clock, nanoseconds due) {
    clock.advance(std::chrono::duration<double>(due + std::chrono::microseconds(1)).count());
}

// Qt stops a driver a moment after its last animation ends, and hands a driver still running over to its
// own, which would then run into the next test.
void uninstallOnceStopped(FrameClock& frames) {
    EXPECT_TRUE(QTest::qWaitFor([&] { return !frames.isRunning(); }, 1000));
    frames.uninstall();
}

// To within the clock's rounding of seconds.
void expectNear(nanoseconds actual, nanoseconds expected, const char* what) {
    EXPECT_LE(std::chrono::abs(actual - expected), std::chrono::microseconds(2)) << what;
}

TEST(FrameClock, AFrameLastsOnePeriodOfTheScreensRefreshRate) {
    const struct {
        double rate;
        std::chrono::nanoseconds period;
    } cases[] = {
        {60, nanoseconds(16'666'667)},
        {144, nanoseconds(6'944'444)},
        {59.94, nanoseconds(16'683'350)},
        {75, nanoseconds(13'333'333)},
        // A screen that gives no usable rate: the common one.
        {0, nanoseconds(16'666'667)},
        {-60, nanoseconds(16'666'667)},
        {std::nan(""), nanoseconds(16'666'667)},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(FrameClock::periodFor(c.rate), c.period) << c.rate;
    }
}

// Whoever started it, a row's 0.3 s move steps once per period of the screen: each time the clock moves on
// by a period, one frame, until the move ends at its last frame.
TEST(FrameClock, AMoveOfAThirdOfASecondTakesEveryFrameOfTheScreen) {
    const struct {
        double rate;
        int frames;
    } cases[] = {{60, 18}, {144, 44}, {0, 18}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        test::ManualClock clock;
        FrameClock frames(clock, [&] { return c.rate; });
        frames.install();

        QVariantAnimation move;
        move.setStartValue(0.0);
        move.setEndValue(1000.0);
        move.setDuration(300);
        QSignalSpy steps(&move, &QVariantAnimation::valueChanged);
        move.start();
        ASSERT_TRUE(QTest::qWaitFor([&] { return frames.isRunning(); }, 1000));
        steps.clear();

        int drawn = 0;
        std::vector<double> values;
        while (move.state() == QAbstractAnimation::Running && drawn < 2 * c.frames) {
            advancePast(clock, frames.untilNextFrame());
            ASSERT_TRUE(steps.wait(1000)) << "one frame per period, frame " << drawn;
            ++drawn;
            values.push_back(move.currentValue().toDouble());
            if (move.state() == QAbstractAnimation::Running) {
                expectNear(frames.untilNextFrame(), frames.period(), "the timer wakes for the next frame");
            }
        }
        EXPECT_EQ(drawn, c.frames);
        EXPECT_EQ(steps.count(), c.frames) << "no frame in a burst";
        EXPECT_TRUE(std::is_sorted(values.begin(), values.end()));
        EXPECT_DOUBLE_EQ(values.back(), 1000);
        uninstallOnceStopped(frames);
    }
}

// A frame that comes late, say after the program was busy, is drawn where the clock then stands; the
// frames missed meanwhile are skipped, and the next one falls back on the screen's beat.
TEST(FrameClock, FramesMissedWhileTheProgramWasBusyAreSkipped) {
    test::ManualClock clock;
    FrameClock frames(clock, [] { return 60.0; });
    frames.install();
    QVariantAnimation move;
    move.setStartValue(0.0);
    move.setEndValue(300.0);
    move.setDuration(300);
    QSignalSpy steps(&move, &QVariantAnimation::valueChanged);
    move.start();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.isRunning(); }, 1000));
    expectNear(frames.untilNextFrame(), frames.period(), "the first frame");
    steps.clear();

    clock.advance(0.11);
    ASSERT_TRUE(steps.wait(1000));
    EXPECT_NEAR(move.currentValue().toDouble(), 110, 1);
    expectNear(frames.untilNextFrame(), 7 * frames.period() - std::chrono::milliseconds(110),
               "back on the beat");
    steps.clear();
    advancePast(clock, frames.untilNextFrame());
    ASSERT_TRUE(steps.wait(1000));
    EXPECT_EQ(steps.count(), 1);
    EXPECT_NEAR(move.currentValue().toDouble(), 116, 1);
    expectNear(frames.untilNextFrame(), frames.period(), "a period on");
    move.stop();
    uninstallOnceStopped(frames);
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
    ASSERT_TRUE(QTest::qWaitFor([&] { return frames.isRunning(); }, 1000));

    clock.advance(0.15);
    steps.clear();
    ASSERT_TRUE(steps.wait(1000)) << "the clock steps the animation on its own timer";
    EXPECT_NEAR(animation.currentValue().toDouble(), 50, 1);
    EXPECT_EQ(animation.state(), QAbstractAnimation::Running);

    clock.advance(0.15);
    ASSERT_TRUE(finished.wait(1000));
    EXPECT_DOUBLE_EQ(animation.currentValue().toDouble(), 100);
    uninstallOnceStopped(frames);
}

} // namespace
} // namespace sorv
