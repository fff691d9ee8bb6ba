#include "orb/RotatingGlowView.h"

#include "orb/Blur.h"
#include "orb/OrbFrameTimer.h"
#include "orb/SoftDisc.h"
#include "orb/Tint.h"

#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sorv {

RotatingGlowView::RotatingGlowView(QColor color, double rotationSpeed, RotationDirection direction,
                                   QWidget* parent)
    : QWidget(parent), color_(color), rotationSpeed_(rotationSpeed), direction_(direction),
      timer_(new OrbFrameTimer(this, OrbFrameTimer::OnFixedClock::stops)) {
    setAttribute(Qt::WA_TranslucentBackground);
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
    return tint::tinted(crescentAlpha(canvas, rect), color);
}

QImage RotatingGlowView::crescentAlpha(QSize canvas, const QRectF& rect) {
    QImage image(canvas, QImage::Format_Alpha8);
    image.fill(0);
    const double d = std::min(rect.width(), rect.height());
    if (d <= 0) {
        return image;
    }
    // The mask: a soft disc less a larger soft disc below it, which leaves a crescent along the top.
    // Both blurred discs are round, so they are read from profiles worked out once for every size.
    const double sigma = blur::sigmaForRadius(0.16);
    static const SoftDisc upper(0.5, sigma);
    static const SoftDisc lower(1.31 / 2, sigma);
    const QPointF centre = rect.center();
    const double radius = d / 2;
    // In fractions of the diameter, as the profiles are.
    const auto unit = static_cast<float>(1 / d);
    const auto centreX = static_cast<float>(centre.x());
    const auto lowerShift = static_cast<float>(0.31);
    // The base circle's antialiased edge: opaque within inner², empty beyond outer².
    const auto inner = static_cast<float>(std::max(0.0, radius - 0.5) / d);
    const auto outer = static_cast<float>((radius + 0.5) / d);
    // The crescent is symmetric about the centre's column: when that falls on a pixel's edge or middle,
    // the right half is the left half mirrored.
    const double twiceCentre = 2 * centre.x();
    const bool mirrored = twiceCentre == std::floor(twiceCentre);
    const int mirror = static_cast<int>(twiceCentre) - 1; // x and mirror - x are the same distance out
    const int top = std::max(0, static_cast<int>(std::floor(centre.y() - radius - 1)));
    const int bottom = std::min(canvas.height(), static_cast<int>(std::ceil(centre.y() + radius + 1)));
    for (int y = top; y < bottom; ++y) {
        uchar* line = image.scanLine(y);
        const auto dy = static_cast<float>(y + 0.5 - centre.y()) * unit;
        const float lowerDy = dy - lowerShift;
        if (dy * dy >= outer * outer) {
            continue;
        }
        // Only the columns of this row that the base circle covers.
        const double halfChord = std::sqrt(std::max(0.0, double(outer * outer - dy * dy))) * d;
        const int left = std::max(0, static_cast<int>(std::floor(centre.x() - halfChord)));
        const int fullRight =
            std::min(canvas.width(), static_cast<int>(std::ceil(centre.x() + halfChord)) + 1);
        const int right = mirrored ? std::min(fullRight, mirror / 2 + 1) : fullRight;
        for (int x = left; x < right; ++x) {
            const float dx = (static_cast<float>(x) + 0.5f - centreX) * unit;
            const float squared = dx * dx + dy * dy;
            if (squared >= outer * outer) {
                continue;
            }
            const float base =
                squared <= inner * inner
                    ? 1.0f
                    : std::clamp(static_cast<float>(radius) + 0.5f - std::sqrt(squared) / unit, 0.0f, 1.0f);
            const float mask =
                upper.atSquaredDistance(squared) * (1 - lower.atSquaredDistance(dx * dx + lowerDy * lowerDy));
            line[x] = static_cast<uchar>(base * mask * 255 + 0.5f);
            if (mirrored && mirror - x > x && mirror - x < canvas.width()) {
                line[mirror - x] = line[x];
            }
        }
    }
    return image;
}

void RotatingGlowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const qreal dpr = painter.device()->devicePixelRatioF();
    const QSize canvas(qRound(width() * dpr), qRound(height() * dpr));
    if (crescent_.size() != canvas) {
        crescent_ = crescent(canvas, QRectF(QPointF(0, 0), QSizeF(canvas)), color_);
    }
    const double theta = angle(orbTime(orbClock(this)), rotationSpeed_, direction_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.scale(1 / dpr, 1 / dpr);
    painter.translate(canvas.width() / 2.0, canvas.height() / 2.0);
    painter.rotate(theta);
    painter.translate(-canvas.width() / 2.0, -canvas.height() / 2.0);
    painter.drawImage(0, 0, crescent_);
}

} // namespace sorv
