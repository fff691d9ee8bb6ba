#include "orb/OrbView.h"

#include "orb/OrbFrameTimer.h"

#include <QPainter>

#include <cmath>
#include <utility>

namespace sorv {

OrbView::OrbView(OrbConfiguration configuration, QWidget* parent)
    : QWidget(parent), config_(std::move(configuration)), timer_(new OrbFrameTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void OrbView::setEnvironment(const OrbEnvironment& environment) {
    environment_ = environment;
    // On a fixed clock no part moves, so there is nothing to redraw until the environment changes.
    timer_->setWanted(!environment_.orbClock);
    update();
}

bool OrbView::isAnimating() const {
    return timer_->isRunning();
}

void OrbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Pixels per point as this painter maps them, which also holds when the view is rendered into an
    // image of another pixel ratio than its screen's.
    const QTransform& device = painter.deviceTransform();
    const double scale = std::hypot(device.m11(), device.m12());
    renderer_.paint(painter, QSizeF(size()), scale > 0 ? scale : devicePixelRatioF(), config_,
                    environment_.orbLayerMode, orbTime(environment_.orbClock));
}

} // namespace sorv
