/*
 * Paints a sphere by stacking filled circles and stroked outlines in one widget. The constructor
 * fixes every brush, pen and opacity once, independent of size; geometry comes separately, when a
 * resize event makes layoutLayers() refill the frames and paths. paintEvent() then only reads that
 * state, drawing from the body up to the crisp outline.
 */
#include "orb/OrbSpriteView.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include <cmath>

namespace sorv {
namespace {

// A gradient laid out in the unit square of whatever it fills.
template <class Gradient> Gradient boundedGradient(Gradient gradient) {
    // Stops are relative to the bounding box of the shape being filled, so a resize needs no new
    // brushes.
    gradient.setCoordinateMode(QGradient::ObjectMode);
    return gradient;
}

} // namespace

OrbSpriteView::OrbSpriteView(double diameter, QWidget* parent) : QWidget(parent), diameter_(diameter) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_TranslucentBackground);

    // A cool sphere lit from above; the hot body over it shows as much as the level, none at rest.
    QRadialGradient rest(0.5, 0.35, 0.65);
    rest.setColorAt(0, QColor(120, 170, 255));
    rest.setColorAt(1, QColor(30, 50, 140));
    restBody_.fill = boundedGradient(rest);

    QRadialGradient hot(0.5, 0.35, 0.65);
    hot.setColorAt(0, QColor(255, 180, 90));
    hot.setColorAt(1, QColor(200, 40, 30));
    hotBody_.fill = boundedGradient(hot);
    // Copied once, at construction: the level starts at 0, so paintEvent() skips this layer.
    hotBody_.opacity = currentLevel_;

    glow_.kind = OrbSpriteLayer::Kind::gradient;
    // Fades out over the top 60% of the height: alpha is 110 at the top, 55 at 0.3 and 0 from 0.6
    // down.
    QLinearGradient shine(0.5, 0, 0.5, 0.6);
    shine.setColorAt(0, QColor(255, 255, 255, 110));
    shine.setColorAt(1, QColor(255, 255, 255, 0));
    glow_.fill = boundedGradient(shine);

    // A faint darkening towards the edge that rounds the body.
    QRadialGradient edge(0.5, 0.5, 0.5);
    // Inside the first stop the gradient keeps that stop's colour, so the inner three quarters of
    // the radius stay untouched.
    edge.setColorAt(0.75, QColor(0, 0, 0, 0));
    edge.setColorAt(1, QColor(0, 0, 0, 60));
    rim_.fill = boundedGradient(edge);

    rimStroke_.kind = OrbSpriteLayer::Kind::shape;
    rimStroke_.stroke = QPen(QColor(255, 255, 255, 90), 1.2);
    rimHalo_.kind = OrbSpriteLayer::Kind::shape;
    rimHalo_.stroke = QPen(QColor(150, 200, 255, 50), 3);

    // Qt holds back the resize event of a hidden widget until it is shown, so the layers may have
    // empty frames until then.
    resize(sizeHint());
}

QSize OrbSpriteView::sizeHint() const {
    // Rounded up so that a fractional diameter still fits: 40.5 gives a side of 41.
    const int side = static_cast<int>(std::ceil(diameter_));
    return {side, side};
}

void OrbSpriteView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void OrbSpriteView::layoutLayers() {
    const QRectF bounds(rect());
    for (OrbSpriteLayer* layer : {&restBody_, &hotBody_, &glow_, &rim_}) {
        layer->frame = bounds;
    }
    rimStroke_.frame = bounds;
    rimHalo_.frame = bounds;
    // Half of the 1.2 wide outline, so that its outer edge touches the bounds instead of being
    // clipped.
    const QRectF inset = bounds.adjusted(0.6, 0.6, -0.6, -0.6);
    QPainterPath ellipse;
    ellipse.addEllipse(inset);
    rimStroke_.path = ellipse;
    rimHalo_.path = ellipse;
}

void OrbSpriteView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // The halo lies under the crisp stroke.
    for (const OrbSpriteLayer* layer : {&restBody_, &hotBody_, &glow_, &rim_, &rimHalo_, &rimStroke_}) {
        if (layer->opacity <= 0) {
            continue;
        }
        // The painter keeps its opacity between layers, so each drawn layer must set its own.
        painter.setOpacity(layer->opacity);
        if (layer->kind == OrbSpriteLayer::Kind::shape) {
            painter.setPen(layer->stroke);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(layer->path);
        } else {
            painter.setPen(Qt::NoPen);
            painter.setBrush(layer->fill);
            painter.drawEllipse(layer->frame);
        }
    }
}

} // namespace sorv
