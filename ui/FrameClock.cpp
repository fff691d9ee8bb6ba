/*
 * Drives Qt's animations from a timer whose period depends on how recent the last input is. An
 * event filter on the application stamps each input, schedule() turns its age into a period, and
 * each tick advances the animations and schedules again.
 */
#include "ui/FrameClock.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimerEvent>

namespace sorv {

std::chrono::milliseconds FrameClock::intervalFor(std::optional<std::chrono::milliseconds> sinceInput) {
    // The limit itself is outside the span: input 999 ms ago gives 16 ms, input 1000 ms ago gives
    // 50 ms.
    return sinceInput && *sinceInput < handSpan ? handInterval : ownInterval;
}

FrameClock::FrameClock(const Clock& clock, QObject* parent)
    : QAnimationDriver(parent), clock_(clock), startedAt_(clock.monotonicNow()) {
    // Needs the application object to exist already.
    QCoreApplication::instance()->installEventFilter(this);
}

FrameClock::~FrameClock() {
    QCoreApplication::instance()->removeEventFilter(this);
}

std::chrono::milliseconds FrameClock::interval() const {
    if (!inputAt_) {
        return intervalFor(std::nullopt);
    }
    return intervalFor(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonicNow() - *inputAt_));
}

// Qt adds this to the time at which the driver started.
qint64 FrameClock::elapsed() const {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock_.monotonicNow() - startedAt_).count();
}

void FrameClock::start() {
    startedAt_ = clock_.monotonicNow();
    QAnimationDriver::start();
    schedule();
}

void FrameClock::stop() {
    timer_.stop();
    QAnimationDriver::stop();
}

void FrameClock::schedule() {
    const std::chrono::milliseconds next = interval();
    // Restarting a running timer begins its wait anew, so pointer moves arriving faster than the
    // period would hold off the frame for as long as they came.
    if (next != scheduled_ || !timer_.isActive()) {
        scheduled_ = next;
        timer_.start(static_cast<int>(next.count()), Qt::PreciseTimer, this);
    }
}

void FrameClock::timerEvent(QTimerEvent* event) {
    if (event->timerId() != timer_.timerId()) {
        QAnimationDriver::timerEvent(event);
        return;
    }
    advance();
    // The step may end the last animation and stop the driver; scheduling then would wake the
    // program for nothing.
    if (isRunning()) {
        schedule();
    }
}

bool FrameClock::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        inputAt_ = clock_.monotonicNow();
        if (isRunning()) {
            schedule();
        }
        break;
    default:
        break;
    }
    return QAnimationDriver::eventFilter(watched, event);
}

} // namespace sorv
