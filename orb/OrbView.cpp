#include "orb/OrbView.h"

#include "orb/OrbFrameTimer.h"
#include "orb/OrbShadowLayer.h"

#include <QEvent>
#include <QPainter>

#include <cmath>
#include <utility>

namespace sorv {
namespace {

// Pixels per point as this painter maps them, which also holds when the view is rendered into an image
// of another pixel ratio than its screen's.
double pixelRatioOf(const QPainter& painter, double fallback) {
    const QTransform& device = painter.deviceTransform();
    const double scale = std::hypot(device.m11(), device.m12());
    return scale > 0 ? scale : fallback;
}

} // namespace

OrbView::OrbView(OrbConfiguration configuration, QWidget* parent)
    : QWidget(parent), config_(std::move(configuration)),
      timer_(new OrbFrameTimer(this, OrbFrameTimer::OnFixedClock::stops)) {
    setAttribute(Qt::WA_TranslucentBackground);
    placeShadowLayer();
}

OrbView::~OrbView() {
    delete shadowLayer_;
}

bool OrbView::isAnimating() const {
    return timer_->isRunning();
}

QRect OrbView::shadowRect() const {
    return OrbRenderer::shadowBounds(QSizeF(size()), config_).toAlignedRect();
}

void OrbView::paintShadow(QPainter& painter) {
    renderer_.paintShadow(painter, QSizeF(size()), pixelRatioOf(painter, devicePixelRatioF()), config_);
}

void OrbView::placeShadowLayer() {
    if (shadowLayer_ && shadowLayer_->parentWidget() == parentWidget()) {
        shadowLayer_->follow();
        return;
    }
    delete shadowLayer_;
    if (parentWidget()) {
        shadowLayer_ = new OrbShadowLayer(this);
    }
}

bool OrbView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    // Also sent while the parent is not shown, when Show and Hide are not.
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::ZOrderChange:
        placeShadowLayer();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void OrbView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const double ratio = pixelRatioOf(painter, devicePixelRatioF());
    if (!shadowLayer_) {
        renderer_.paintShadow(painter, QSizeF(size()), ratio, config_);
    }
    renderer_.paintOrb(painter, QSizeF(size()), ratio, config_, orbLayerMode(this), orbTime(orbClock(this)));
}

} // namespace sorv
