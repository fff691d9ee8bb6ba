/*
 * Turns a load level and its zone into two opacities and a dot colour, and paints them as a ring
 * around a dot. The public setters store state and emit changed; painting reads that state without
 * altering it, so a listener can fetch a new picture whenever the signal comes. The dot has a
 * target colour and a shown one, which a fade moves towards the target step by step. An event
 * filter on the application sends palette and theme changes down the same path.
 */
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
    : QObject(parent), diameter_(diameter), fade_(new QVariantAnimation(this)) {
    fade_->setDuration(350);
    fade_->setEasingCurve(QEasingCurve::InOutQuad);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownDotColor_ = value.value<QColor>();
        emit changed();
    });
    // Must come before setLevel: shown and target colour are then equal, so the first call starts
    // no fade.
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
    // The level counts only in the orange zone, whose ends meet its neighbours: 0 gives quiet's
    // 0.35 and 0.2, 1 gives red's 1.0 and 0.35. A level of 0.5 gives 0.675 and 0.275.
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
    // In the other zones the dot keeps its shade until the next setLevel picks one for the new
    // appearance.
    if (zone_ == LoadZone::quiet) {
        setDotColor(systemOrange());
    }
    emit changed();
}

void ReticleIconView::setDotColor(const QColor& color) {
    dotColor_ = color;
    // Stopped before the comparison: a fade still heading for an earlier target would go on
    // overwriting the shown colour.
    fade_->stop();
    if (shownDotColor_ == color) {
        return;
    }
    // Starting from the colour now on screen lets a fade that was cut short turn without a jump.
    fade_->setStartValue(shownDotColor_);
    fade_->setEndValue(color);
    fade_->start();
}

void ReticleIconView::setTrayForeground(const std::optional<QColor>& color) {
    // Dropping the alpha leaves the ring's strength to paintedRingOpacity, and a colour that
    // differs only in alpha asks for no new picture.
    const std::optional<QColor> opaque =
        color ? std::optional<QColor>(QColor(color->red(), color->green(), color->blue())) : std::nullopt;
    if (opaque == trayForeground_) {
        return;
    }
    trayForeground_ = opaque;
    emit changed();
}

std::optional<QColor> ReticleIconView::outlineColor() const {
    if (trayForeground_) {
        return std::nullopt;
    }
    return QColor(Qt::black);
}

qreal ReticleIconView::paintedRingOpacity() const {
    // Quiet's 0.2 becomes about 0.57 and red's 0.35 becomes 1.
    return std::min(1.0, ringOpacity_ / 0.35);
}

QImage ReticleIconView::picture(int pixelSize) const {
    QImage image(pixelSize, pixelSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Such an image is null, and QPainter cannot paint on it.
    if (pixelSize <= 0) {
        return image;
    }
    const qreal d = diameter_;
    // Shapes below are measured in units of the diameter: with a diameter of 22 and 44 pixels, one
    // unit covers two pixels.
    const qreal scale = pixelSize / d;
    const QPointF centre(d / 2, d / 2);
    const auto annulus = [&centre](qreal outer, qreal inner) {
        QPainterPath path;
        path.setFillRule(Qt::OddEvenFill);
        path.addEllipse(centre, outer, outer);
        path.addEllipse(centre, inner, inner);
        return path;
    };

    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.scale(scale, scale);
    QColor ring = ringColor();
    ring.setAlphaF(static_cast<float>(paintedRingOpacity()));
    // With a diameter of 22 the outline spans radii 7 to 11 and the ring 8 to 10, which leaves one
    // unit of black on either side.
    if (const std::optional<QColor> outline = outlineColor()) {
        // The outline stays opaque, since on a white panel it alone draws the ring; the ring replaces
        // the band between its two edges, so that no seam shows where they meet.
        painter.fillPath(annulus(d / 2, d / 2 - 4), *outline);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillPath(annulus(d / 2 - 1, d / 2 - 3), ring);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    } else {
        painter.fillPath(annulus(d / 2 - 1, d / 2 - 3), ring);
    }

    painter.setOpacity(dotOpacity_);
    painter.setBrush(shownDotColor_);
    painter.drawEllipse(centre, 2.0, 2.0);
    return image;
}

QPixmap ReticleIconView::render(qreal devicePixelRatio) const {
    // Rounded up, so that a fractional size loses nothing: 22 at a ratio of 1.25 is 27.5 and gives
    // 28 pixels.
    QPixmap pixmap = QPixmap::fromImage(picture(static_cast<int>(std::ceil(diameter_ * devicePixelRatio))));
    pixmap.setDevicePixelRatio(devicePixelRatio);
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
    // Judged by the window background; a lightness of exactly 0.5 counts as light.
    return QGuiApplication::palette().color(QPalette::Window).lightnessF() < 0.5;
}

QColor ReticleIconView::systemOrange() {
    return isDarkAppearance() ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

QColor ReticleIconView::systemRed() {
    return isDarkAppearance() ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QColor ReticleIconView::lightRing() {
    return QColor(Qt::white);
}

} // namespace sorv
