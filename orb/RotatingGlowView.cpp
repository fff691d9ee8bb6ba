#include "orb/RotatingGlowView.h"

#include "orb/Blur.h"
#include "orb/OrbFrameTimer.h"

#include <QPainter>

#include <cmath>

namespace sorv {

RotatingGlowView::RotatingGlowView(QColor color, double rotationSpeed, RotationDirection direction,
                                   QWidget* parent)
    : QWidget(parent), color_(color), rotationSpeed_(rotationSpeed), direction_(direction),
      timer_(new OrbFrameTimer(this)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

void RotatingGlowView::setEnvironment(const OrbEnvironment& environment) {
    environment_ = environment;
    // On a fixed clock no part moves, so there is nothing to redraw until the environment changes.
    timer_->setWanted(!environment_.orbClock);
    update();
}

bool RotatingGlowView::isAnimating() const {
    return timer_->isRunning();
}

double RotatingGlowView::angle(double t, double rotationSpeed, RotationDirection direction) {
    const double period = 360.0 / rotationSpeed;
    const double theta = std::fmod(t, period) / period * 360.0;
    return direction == RotationDirection::counterClockwise ? -theta : theta;
}

QImage RotatingGlowView::crescent(QSize canvas, const QRectF& rect, const QColor& color) {
    QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    const double d = std::min(rect.width(), rect.height());
    if (d <= 0) {
        return image;
    }
    const QPointF centre = rect.center();
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(centre, d / 2, d / 2);
    }

    // The mask: a soft disc less a larger soft disc below it, which leaves a crescent along the top.
    // It is made with room around the base circle so that its blur sees what lies beyond the canvas.
    const double sigma = blur::sigmaForRadius(0.16 * d);
    const int pad = static_cast<int>(std::ceil(3 * sigma)) + 2;
    const QSize maskSize(canvas.width() + 2 * pad, canvas.height() + 2 * pad);
    const QPointF maskCentre = centre + QPointF(pad, pad);
    const auto softDisc = [&](QPointF at, double diameter) {
        QImage disc(maskSize, QImage::Format_ARGB32_Premultiplied);
        disc.fill(Qt::transparent);
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawEllipse(at, diameter / 2, diameter / 2);
        painter.end();
        blur::gaussianBlur(disc, sigma);
        return disc;
    };
    QImage mask = softDisc(maskCentre, d);
    {
        QPainter painter(&mask);
        painter.setCompositionMode(QPainter::CompositionMode_DestinationOut);
        painter.drawImage(0, 0, softDisc(maskCentre + QPointF(0, 0.31 * d), 1.31 * d));
    }
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_DestinationIn);
    painter.drawImage(-pad, -pad, mask);
    return image;
}

void RotatingGlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize canvas(qRound(width() * dpr), qRound(height() * dpr));
    if (crescent_.size() != canvas) {
        crescent_ = crescent(canvas, QRectF(QPointF(0, 0), QSizeF(canvas)), color_);
    }
    const double theta = angle(orbTime(environment_.orbClock), rotationSpeed_, direction_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(1 / dpr, 1 / dpr);
    painter.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    painter.rotate(theta);
    painter.translate(-canvas.width() / 2.0, -canvas.height() / 2.0);
    painter.drawImage(0, 0, crescent_);
}

} // namespace sorv
