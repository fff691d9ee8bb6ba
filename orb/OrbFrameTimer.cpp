#include "orb/OrbFrameTimer.h"

#include <QScreen>
#include <QWidget>

#include <cmath>

namespace sorv {

OrbFrameTimer::OrbFrameTimer(QWidget* view) : QObject(view), view_(view) {
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, view_, [this] { view_->update(); });
}

void OrbFrameTimer::setRunning(bool running) {
    if (!running) {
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
