#include "orb/OrbFrameTimer.h"

#include <QEvent>
#include <QScreen>
#include <QWidget>

#include <cmath>

namespace sorv {

OrbFrameTimer::OrbFrameTimer(QWidget* view) : QObject(view), view_(view) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, view_, [this] { view_->update(); });
    view_->installEventFilter(this);
}

void OrbFrameTimer::setWanted(bool wanted) {
    wanted_ = wanted;
    refresh();
}

bool OrbFrameTimer::eventFilter(QObject* watched, QEvent* event) {
    if (watched == view_ && (event->type() == QEvent::Show || event->type() == QEvent::Hide)) {
        refresh();
    }
    return false;
}

void OrbFrameTimer::refresh() {
    if (!wanted_ || !view_->isVisible()) {
        timer_.stop();
        return;
    }
    const QScreen* screen = view_->screen();
    const double rate = screen && screen->refreshRate() > 1 ? screen->refreshRate() : 60.0;
    timer_.setInterval(std::max(1, static_cast<int>(std::lround(1000.0 / rate))));
    if (!timer_.isActive()) {
        timer_.start();
    }
}

} // namespace sorv
