#include "ui/kit/FrameClock.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTimerEvent>

#include <cmath>
#include <utility>

namespace sorv {

double FrameClock::screenRefreshRate() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? screen->refreshRate() : 0;
}

std::chrono::nanoseconds FrameClock::periodFor(double refreshRate) {
    // Also false for NaN.
    const double rate = refreshRate >= 1 ? refreshRate : fallbackRate;
    return std::chrono::nanoseconds(std::llround(1e9 / rate));
}

FrameClock::FrameClock(const Clock& clock, RefreshRate rate, QObject* parent)
    : QAnimationDriver(parent), clock_(clock), rate_(std::move(rate)), period_(periodFor(fallbackRate)),
      startedAt_(clock.monotonicNow()), nextFrame_(startedAt_) {}

// Qt adds this to the time at which the driver started.
qint64 FrameClock::elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonicNow() - startedAt_).count();
}

// Read at every start rather than once: the screen may have changed while nothing moved.
void FrameClock::start() {
    period_ = periodFor(rate_ ? rate_() : fallbackRate);
    startedAt_ = clock_.monotonicNow();
    QAnimationDriver::start();
    scheduleAfter(startedAt_);
}

void FrameClock::stop() {
    timer_.stop();
    QAnimationDriver::stop();
}

// The next frame falls on the grid of the period from the start: a timer that fired late shortens the wait
// that follows, and frames missed altogether are skipped rather than drawn in a burst.
void FrameClock::scheduleAfter(MonoTime now) {
    nextFrame_ = startedAt_ + ((now - startedAt_) / period_ + 1) * period_;
    // Qt's timers count whole milliseconds; waking a little after a frame is due rather than before keeps
    // one frame per period.
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(nextFrame_ - now);
    timer_.start(static_cast<int>(wait.count()), Qt::PreciseTimer, this);
}

void FrameClock::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    const MonoTime started = startedAt_;
    advance();
    // A driver stopped and started again within the frame has scheduled its own first frame.
    if (isRunning() && startedAt_ == started) {
        scheduleAfter(clock_.monotonicNow());
    }
}

} // namespace sorv
