#include "panel/VisualEffectBackground.h"

#include <QEvent>
#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

VisualEffectBackground::VisualEffectBackground(double cornerRadius, QWidget* parent)
    : QWidget(parent), cornerRadius_(cornerRadius) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void VisualEffectBackground::setCornerRadius(double radius) {
    if (radius == cornerRadius_) {
        return;
    }
    cornerRadius_ = radius;
    update();
}

// Whether a compositor runs is the window's decision (it asks for an alpha channel only then); without
// one, anything short of opaque would show black through the card.
QColor VisualEffectBackground::fillColor() const {
    QColor color = palette().color(QPalette::Window);
    const QWindow* handle = window()->windowHandle();
    const bool windowHasAlpha = handle != nullptr && handle->format().hasAlpha();
    color.setAlphaF(windowHasAlpha ? translucentAlpha : 1.0);
    return color;
}

void VisualEffectBackground::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QColor fill = fillColor();
    const double radius = std::max(0.0, cornerRadius_);
    // Away from the corners and the border the card is one colour. Filled directly, it costs less than
    // its picture blended in, at every frame of a row moving over it. In a see-through window the
    // backing store clears what it repaints and nothing lies under the card's interior, so the colour is
    // set rather than blended: the same pixels for far less work.
    const QRegion& dirty = event->region();
    const auto fillPlain = [&](const QRegion& plain) {
        if (window()->testAttribute(Qt::WA_TranslucentBackground)) {
            painter.setCompositionMode(QPainter::CompositionMode_Source);
        }
        for (const QRect& part : plain) {
            painter.fillRect(part, fill);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    };
    const auto [tall, wide] = plainBands(size(), radius);
    if (std::all_of(dirty.begin(), dirty.end(),
                    [&](const QRect& part) { return tall.contains(part) || wide.contains(part); })) {
        // A row moving inside the card: no region to work out, no picture to reach.
        fillPlain(dirty);
        return;
    }
    if (plainSize_ != size() || plainRadius_ != radius) {
        plainSize_ = size();
        plainRadius_ = radius;
        plain_ = plainInterior(size(), radius);
    }
    fillPlain(dirty.intersected(plain_));
    const QRegion rest = dirty.subtracted(plain_);
    if (rest.isEmpty()) {
        return;
    }
    // Every line of the card between its corners is alike, so a card that grows draws no picture anew.
    const int ends = cornerExtent(radius) + 1;
    cache_.paintStretched(
        painter, rest, size(), QSize(ends, ends), qHashMulti(0, fill.rgba(), radius),
        [&](QPainter& card, QSize at) { drawCard(card, QRectF(QPointF(0, 0), at), radius, fill); });
}

// How far in from each edge the border or a corner's curve reaches.
int VisualEffectBackground::cornerExtent(double radius) {
    return std::max(static_cast<int>(std::ceil(borderWidth)), static_cast<int>(std::ceil(radius)));
}

// Where neither the border nor a corner's curve reaches: two bands, the card's height short of the
// corners and its width short of the border, and the other way round.
std::pair<QRect, QRect> VisualEffectBackground::plainBands(QSize size, double radius) {
    const int border = static_cast<int>(std::ceil(borderWidth));
    const int corner = cornerExtent(radius);
    return {QRect(border, corner, size.width() - 2 * border, size.height() - 2 * corner),
            QRect(corner, border, size.width() - 2 * corner, size.height() - 2 * border)};
}

// The bands, and inside each corner a disc about its arc's centre that stops more than a pixel short of the
// border's softened inner edge, where a row passing close to the corner repaints.
QRegion VisualEffectBackground::plainInterior(QSize size, double radius) {
    const auto [tall, wide] = plainBands(size, radius);
    QRegion plain;
    if (tall.isValid()) {
        plain += tall;
    }
    if (wide.isValid()) {
        plain += wide;
    }
    return plain + cornerDiscs(size, radius);
}

QRegion VisualEffectBackground::cornerDiscs(QSize size, double radius) {
    const int centre = static_cast<int>(radius);
    const int disc = centre - 3;
    QRegion discs;
    if (disc > 0 && size.width() >= 2 * (centre + 1) && size.height() >= 2 * (centre + 1)) {
        for (const QPoint& at : {QPoint(centre, centre), QPoint(size.width() - centre, centre),
                                 QPoint(centre, size.height() - centre),
                                 QPoint(size.width() - centre, size.height() - centre)}) {
            discs += QRegion(QRect(at - QPoint(disc, disc), QSize(2 * disc, 2 * disc)), QRegion::Ellipse);
        }
    }
    return discs;
}

void VisualEffectBackground::drawCard(QPainter& painter, const QRectF& bounds, double radius,
                                      const QColor& fill) {
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    if (radius > 0) {
        card.addRoundedRect(bounds, radius, radius);
    } else {
        card.addRect(bounds);
    }
    painter.fillPath(card, fill);

    // The border lies inside the bounds, like a layer border, and follows the corners.
    const double inset = borderWidth / 2;
    const QRectF line = bounds.adjusted(inset, inset, -inset, -inset);
    QColor border(Qt::white);
    border.setAlphaF(borderAlpha);
    QPen pen(border);
    pen.setWidthF(borderWidth);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    if (radius > 0) {
        painter.drawRoundedRect(line, std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    } else {
        painter.drawRect(line);
    }
}

void VisualEffectBackground::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::ThemeChange) {
        update();
    }
    QWidget::changeEvent(event);
}

} // namespace sorv
