#pragma once

#include "support/Clock.h"

#include <QAnimationDriver>
#include <QBasicTimer>

#include <chrono>
#include <functional>

namespace sorv {

// Steps every animation of the program at the screen's refresh rate, whatever started it. Qt's own driver
// wakes every 16 ms whatever the screen; this one takes the screen's rate each time animations start, and
// keeps its frames on a grid of that period, so that a 60 Hz screen gets 60 frames a second and a row's
// 0.3 s move 18 of them. Installed once, for the program's life.
class FrameClock final : public QAnimationDriver {
public:
    // Frames a second; anything that is not a usable rate is taken for this.
    static constexpr double fallbackRate = 60;
    using RefreshRate = std::function<double()>;

    // The primary screen's refresh rate, or nothing usable without a screen.
    static double screenRefreshRate();
    static std::chrono::nanoseconds periodFor(double refreshRate);

    explicit FrameClock(const Clock& clock = SystemClock::shared(), RefreshRate rate = screenRefreshRate,
                        QObject* parent = nullptr);

    std::chrono::nanoseconds period() const { return period_; }
    // How long, on the clock, until the timer that runs while animations do wakes for the next frame.
    std::chrono::nanoseconds untilNextFrame() const { return nextFrame_ - clock_.monotonicNow(); }
    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* event) override;

private:
    void scheduleAfter(MonoTime now);

    const Clock& clock_;
    RefreshRate rate_;
    std::chrono::nanoseconds period_;
    MonoTime startedAt_;
    MonoTime nextFrame_;
    QBasicTimer timer_;
};

} // namespace sorv
