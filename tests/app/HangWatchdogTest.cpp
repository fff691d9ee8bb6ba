/*
 * Checks how the watchdog notices a main thread that stops answering. A tick posts a ping to the
 * main thread, and delivering posted events answers it; a tick that finds the ping unanswered for
 * 2 s reports a hang, and the late answer reports its end. The first two tests call tick() and
 * deliver events by hand on a manual clock, so long stalls cost no real time. The last one uses
 * the real timer and clock and blocks the thread for real.
 */
#include "app/HangWatchdog.h"

#include "common/EventRecorder.h"
#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <atomic>
#include <thread>

namespace sorv {
namespace {

using State = HangWatchdog::State;

std::int64_t hangSeconds(const test::EventRecorder::Event& event) {
    return std::get<std::int64_t>(event.properties.at("hang_seconds"));
}

TEST(HangWatchdog, StatesOnAControlledClock) {
    enum class Do { tick, answer };
    struct Step {
        double after; // seconds the clock moves first
        Do action;
        State then;
    };
    struct Reported {
        const char* event;
        std::int64_t seconds;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Reported> events;
        int flushes;
    };
    // Seconds count from the ping and are cut to whole numbers: in the 10 s row the hang is
    // reported at 1 + 1 = 2 and ended at 2 + 1 + 1 + 6 = 10. Only a tick can declare a hang, so
    // the 1.999 s row stays silent although its answer comes at 2.199 s. Flushes match the number
    // of app_hang events; an ending adds none.
    const Case cases[] = {
        {"answered at once", {{0, Do::tick, State::waiting}, {0.01, Do::answer, State::idle}}, {}, 0},
        {"a stall of 1.5 s",
         {{0, Do::tick, State::waiting}, {1, Do::tick, State::waiting}, {0.5, Do::answer, State::idle}},
         {},
         0},
        {"just short of 2 s",
         {{0, Do::tick, State::waiting}, {1.999, Do::tick, State::waiting}, {0.2, Do::answer, State::idle}},
         {},
         0},
        {"a stall of 10 s",
         {{0, Do::tick, State::waiting},
          {1, Do::tick, State::waiting},
          {1, Do::tick, State::hung},
          {1, Do::tick, State::hung},
          {1, Do::tick, State::hung},
          {6, Do::answer, State::idle}},
         {{"app_hang", 2}, {"app_hang_ended", 10}},
         1},
        {"a late tick reports the time waited",
         {{0, Do::tick, State::waiting}, {3.7, Do::tick, State::hung}, {0.5, Do::answer, State::idle}},
         {{"app_hang", 3}, {"app_hang_ended", 2}},
         1},
        {"two stalls in a row",
         {{0, Do::tick, State::waiting},
          {2, Do::tick, State::hung},
          {0.5, Do::answer, State::idle},
          {0.5, Do::tick, State::waiting},
          {2.5, Do::tick, State::hung},
          {1, Do::answer, State::idle}},
         {{"app_hang", 2}, {"app_hang_ended", 2}, {"app_hang", 2}, {"app_hang_ended", 3}},
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::ManualClock clock;
        test::EventRecorder recorder;
        int flushes = 0;
        HangWatchdog watchdog(
            recorder, [&] { ++flushes; }, clock);
        for (const Step& step : c.steps) {
            clock.advance(step.after);
            if (step.action == Do::tick) {
                watchdog.tick();
            } else {
                // The main thread answers the ping it was sent.
                QCoreApplication::sendPostedEvents();
            }
            EXPECT_EQ(watchdog.state(), step.then);
        }
        const auto events = recorder.events();
        // Must stop the test on a mismatch, since the loop below indexes both lists with one
        // counter.
        ASSERT_EQ(events.size(), c.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            EXPECT_EQ(events[i].name, c.events[i].event);
            EXPECT_EQ(hangSeconds(events[i]), c.events[i].seconds);
            EXPECT_EQ(events[i].properties.size(), 1u);
        }
        EXPECT_EQ(flushes, c.flushes);
    }
}

TEST(HangWatchdog, PingOfADestroyedWatchdogIsDropped) {
    test::ManualClock clock;
    test::EventRecorder recorder;
    {
        HangWatchdog watchdog(
            recorder, [] {}, clock);
        // Leaves a ping in the event queue when the watchdog goes out of scope.
        watchdog.tick();
    }
    QCoreApplication::sendPostedEvents(); // must not reach the destroyed watchdog
    EXPECT_TRUE(recorder.events().empty());
}

// A real main thread blocked for 2.5 s after a ping went out.
TEST(HangWatchdog, BlockedMainThreadIsReportedOnceAndThenEnded) {
    test::EventRecorder recorder;
    // Atomic because the flush callback may run on the watchdog's own thread.
    std::atomic<int> flushes = 0;
    HangWatchdog watchdog(
        recorder, [&] { ++flushes; }, SystemClock::shared());
    watchdog.startTimer();
    watchdog.startTimer(); // no second thread

    // Wait, without answering, for the watchdog's first ping; then stay blocked.
    while (watchdog.state() == State::idle) {
        // A plain sleep, since QTest::qWait would process events and so answer the ping.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Half a second beyond the 2 s limit leaves time for a tick to see the hang before this thread
    // answers.
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));

    // Waiting here runs the event loop again, which delivers the pending ping and brings the
    // second event.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.events().size() >= 2; }, 10'000));
    QTest::qWait(1200); // a further tick reports nothing more
    watchdog.stopTimer();

    const auto events = recorder.events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].name, "app_hang");
    EXPECT_EQ(events[1].name, "app_hang_ended");
    // Only lower bounds, as a busy machine can stretch the real stall.
    EXPECT_GE(hangSeconds(events[0]), 2);
    EXPECT_GE(hangSeconds(events[1]), 2);
    EXPECT_EQ(flushes, 1);
}

} // namespace
} // namespace sorv
