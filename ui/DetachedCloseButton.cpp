#include "ui/DetachedCloseButton.h"

#include <QPainter>

#include <utility>

namespace sorv {
namespace {

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(alpha);
    return color;
}

} // namespace

DetachedCloseButton::DetachedCloseButton(std::function<void()> action, QWidget* parent)
    : QAbstractButton(parent) {
    setFixedSize(diameter, diameter);
    // A click on it must not take the keyboard away from the panel's search field.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(QStringLiteral("Close"));
    connect(this, &QAbstractButton::clicked, this, [action = std::move(action)] { action(); });
}

void DetachedCloseButton::showEvent(QShowEvent* event) {
    // In an opaque window (no compositor) the window's shape is all that makes the button round.
    if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
        clearMask();
    } else {
        setMask(QRegion(rect(), QRegion::Ellipse));
    }
    QAbstractButton::showEvent(event);
}

void DetachedCloseButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor foreground = palette().color(QPalette::WindowText);
    const QRectF disc(rect());

    // A thick material: the window colour, letting little through.
    painter.setPen(Qt::NoPen);
    painter.setBrush(withAlpha(palette().color(QPalette::Window), 0.9));
    painter.drawEllipse(disc);

    // The ring lies inside the disc's edge.
    QPen ring(withAlpha(foreground, 0.1));
    ring.setWidthF(1);
    painter.setPen(ring);
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));

    // The x, drawn as two bold strokes the size of a 9-point glyph; dimmed while pressed, as a plain
    // button does.
    QPen cross(withAlpha(foreground, isDown() ? 0.25 : 0.5));
    cross.setWidthF(1.6);
    cross.setCapStyle(Qt::RoundCap);
    painter.setPen(cross);
    const QPointF centre = disc.center();
    constexpr double arm = 3.2;
    painter.drawLine(centre + QPointF(-arm, -arm), centre + QPointF(arm, arm));
    painter.drawLine(centre + QPointF(-arm, arm), centre + QPointF(arm, -arm));
}

} // namespace sorv
