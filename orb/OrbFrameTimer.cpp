/*
 * Drives the repaints of one view by filtering that view's own events: showing, hiding,
 * reparenting or a changed orb setting leads to refresh, which alone starts or stops the timer,
 * and each tick calls update on the view.
 */
#include "orb/OrbFrameTimer.h"

#include "orb/OrbEnvironment.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace sorv {

OrbFrameTimer::OrbFrameTimer(QWidget* view, OnFixedClock onFixedClock)
    : QObject(view), view_(view), onFixedClock_(onFixedClock) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, view_, [this] { view_->update(); });
    view_->installEventFilter(this);
}

bool OrbFrameTimer::eventFilter(QObject* watched, QEvent* event) {
    if (watched != view_) {
        return false;
    }
    const QEvent::Type type = event->type();
    // A view moved under other ancestors is hidden until shown again, so Show also covers a move of
    // one of its ancestors.
    if (type == orbEnvironmentChangeEvent() || type == QEvent::ParentChange) {
        refresh();
        view_->update();
    } else if (type == QEvent::Show || type == QEvent::Hide) {
        refresh();
    }
    // Not consumed, so the view still handles the event itself.
    return false;
}

void OrbFrameTimer::refresh() {
    const bool still = onFixedClock_ == OnFixedClock::stops && orbClock(view_).has_value();
    if (still || !view_->isVisible()) {
        timer_.stop();
        return;
    }
    const QScreen* screen = view_->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    // Whole milliseconds, at least 1: at 60 Hz, 1000 / 60 = 16.7 becomes 17.
    timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    if (!timer_.isActive()) {
        timer_.start();
    }
}

} // namespace sorv
