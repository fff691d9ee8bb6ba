#include "app/ReticleIconView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace sorv {

ReticleIconView::ReticleIconView(qreal diameter, QObject* parent)
    : QObject(parent), diameter_(diameter), ringColor_(labelColor()), fade_(new QVariantAnimation(this)) {
    fade_->setDuration(350);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownDotColor_ = value.value<QColor>();
        emit changed();
    });
    shownDotColor_ = systemOrange();
    if (qApp != nullptr) {
        qApp->installEventFilter(this);
    }
    setLevel(0, LoadZone::quiet);
}

ReticleIconView::~ReticleIconView() = default;

void ReticleIconView::setLevel(double level, LoadZone zone) {
    zone_ = zone;
    // A level that is not a number counts as full.
    const double t = std::isnan(level) ? 1.0 : std::clamp(level, 0.0, 1.0);
    switch (zone) {
    case LoadZone::quiet:
        dotOpacity_ = 0.35;
        ringOpacity_ = 0.2;
        break;
    case LoadZone::orange:
        dotOpacity_ = 0.35 + 0.65 * t;
        ringOpacity_ = 0.2 + 0.15 * t;
        break;
    case LoadZone::red:
        dotOpacity_ = 1.0;
        ringOpacity_ = 0.35;
        break;
    }
    setDotColor(zone == LoadZone::red ? systemRed() : systemOrange());
    emit changed();
}

void ReticleIconView::appearanceChanged() {
    ringColor_ = labelColor();
    if (zone_ == LoadZone::quiet) {
        setDotColor(systemOrange());
    }
    emit changed();
}

void ReticleIconView::setDotColor(const QColor& color) {
    dotColor_ = color;
    fade_->stop();
    if (shownDotColor_ == color) {
        return;
    }
    fade_->setStartValue(shownDotColor_);
    fade_->setEndValue(color);
    fade_->start();
}

QPixmap ReticleIconView::render(qreal devicePixelRatio) const {
    const int side = static_cast<int>(std::ceil(diameter_ * devicePixelRatio));
    QPixmap pixmap(side, side);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);

    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QPointF centre(diameter_ / 2, diameter_ / 2);

    QPainterPath ring;
    ring.setFillRule(Qt::OddEvenFill);
    const qreal outer = diameter_ / 2 - 1;
    const qreal inner = diameter_ / 2 - 3;
    ring.addEllipse(centre, outer, outer);
    ring.addEllipse(centre, inner, inner);
    painter.setOpacity(ringOpacity_);
    painter.fillPath(ring, ringColor_);

    painter.setOpacity(dotOpacity_);
    painter.setBrush(shownDotColor_);
    painter.drawEllipse(centre, 2.0, 2.0);
    return pixmap;
}

bool ReticleIconView::eventFilter(QObject* watched, QEvent* event) {
    // The application hears of palette changes itself; theme changes go to its windows.
    const bool paletteChanged = watched == qApp && (event->type() == QEvent::ApplicationPaletteChange ||
                                                    event->type() == QEvent::PaletteChange);
    if (paletteChanged || event->type() == QEvent::ThemeChange) {
        appearanceChanged();
    }
    return QObject::eventFilter(watched, event);
}

bool ReticleIconView::isDarkAppearance() {
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor ReticleIconView::systemOrange() {
    return isDarkAppearance() ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

QColor ReticleIconView::systemRed() {
    return isDarkAppearance() ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QColor ReticleIconView::labelColor() {
    return QGuiApplication::palette().color(QPalette::WindowText);
}

} // namespace sorv
