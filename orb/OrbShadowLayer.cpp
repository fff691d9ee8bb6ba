#include "orb/OrbShadowLayer.h"

#include "orb/OrbView.h"

#include <QPainter>

namespace sorv {

OrbShadowLayer::OrbShadowLayer(OrbView* orb) : QWidget(orb->parentWidget()), orb_(orb) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    follow();
}

void OrbShadowLayer::follow() {
    setGeometry(orb_->shadowRect().translated(orb_->pos()));
    stackUnder(orb_);
    // Hidden only when the orb is hidden itself: while the parent is hidden both wait for it.
    const bool shown = orb_->isVisibleTo(parentWidget());
    if (isHidden() == shown) {
        setVisible(shown);
    }
}

void OrbShadowLayer::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.translate(orb_->pos() - pos());
    orb_->paintShadow(painter);
}

} // namespace sorv
