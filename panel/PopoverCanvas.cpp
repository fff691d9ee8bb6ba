#include "panel/PopoverCanvas.h"

#include "panel/PaintCache.h"
#include "panel/ResizeEdge.h"
#include "panel/SoftShadow.h"
#include "panel/VisualEffectBackground.h"
#include "panel/WindowDragArea.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {
namespace {

// The hairline over the card's edge, above the content.
class CardStroke final : public QWidget {
public:
    explicit CardStroke(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_TransparentForMouseEvents); }

protected:
    // The hairline runs along the edges and round the corners' arcs; clipped to that band, the repaints of
    // the content inside never reach it, not even those of a row passing close to a corner.
    void resizeEvent(QResizeEvent*) override {
        constexpr int edge = 2;
        constexpr int corner = static_cast<int>(PopoverCanvas::cornerRadius) + 1;
        const QRect all = rect();
        const QRegion inside = QRegion(all.adjusted(corner, edge, -corner, -edge)) +
                               QRegion(all.adjusted(edge, corner, -edge, -corner)) +
                               VisualEffectBackground::cornerDiscs(all.size(), PopoverCanvas::cornerRadius);
        setMask(QRegion(all) - inside);
    }

    // Every line of the hairline between its corners is alike, so a card that grows does not draw it again.
    void paintEvent(QPaintEvent* event) override {
        constexpr int ends = static_cast<int>(PopoverCanvas::cornerRadius) + 2;
        QPainter painter(this);
        cache_.paintStretched(
            painter, event->region(), size(), QSize(ends, ends), 0, [](QPainter& stroke, QSize at) {
                stroke.setRenderHint(QPainter::Antialiasing);
                QColor color(Qt::white);
                color.setAlphaF(PopoverCanvas::strokeAlpha);
                QPen pen(color);
                pen.setWidthF(1);
                stroke.setPen(pen);
                stroke.setBrush(Qt::NoBrush);
                constexpr double inset = 0.5;
                constexpr double radius = PopoverCanvas::cornerRadius - inset;
                stroke.drawRoundedRect(QRectF(QPointF(0, 0), at).adjusted(inset, inset, -inset, -inset),
                                       radius, radius);
            });
    }

private:
    PaintCache cache_;
};

} // namespace

PopoverCanvas::PopoverCanvas(ProcessMonitor& monitor, PopoverState& state, const PanelViews& views,
                             std::function<void(double)> onHeightChange, QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state), onHeightChange_(std::move(onHeightChange)),
      // Created back to front, which is their stacking order.
      background_(new VisualEffectBackground(cornerRadius, this)),
      content_(views.makeContent ? views.makeContent(monitor, state, this) : new QWidget(this)),
      stroke_(new CardStroke(this)), resizeEdge_(new ResizeEdge(state, this)),
      closeButtonDiameter_(views.makeCloseButton ? views.closeButtonDiameter : 0),
      closeButton_(views.makeCloseButton ? views.makeCloseButton([&state] { state.onClose(); }, this)
                                         : new QWidget(this)),
      closeOpacity_(new QGraphicsOpacityEffect(closeButton_)),
      closeFade_(new QPropertyAnimation(closeOpacity_, "opacity", this)),
      dragArea_(new WindowDragArea(this)) {
    setAttribute(Qt::WA_TranslucentBackground);

    closeOpacity_->setOpacity(0);
    closeButton_->setGraphicsEffect(closeOpacity_);
    closeButton_->hide();
    closeFade_->setDuration(closeFadeMs);
    closeFade_->setEasingCurve(QEasingCurve::OutCubic);
    connect(closeFade_, &QPropertyAnimation::finished, this, [this] {
        if (!state_.isDetached()) {
            closeButton_->hide();
        }
    });

    cardHeight_ = cardHeightWanted();

    userHeightSubscription_ =
        state_.userHeight.onAssign([this](const std::optional<double>&) { layoutCard(); });
    detachedSubscription_ = state_.isDetached.onAssign([this](bool) {
        fadeCloseButton();
        layoutCard();
    });
    rowsSubscription_ =
        monitor_.topProcesses().onAssign([this](const std::vector<ProcessLoad>&) { layoutCard(); });
}

PopoverCanvas::~PopoverCanvas() = default;

QRect PopoverCanvas::cardGeometry() const {
    return {margin, cardAbove_ ? height() - margin - cardHeight_ : margin, cardWidth, cardHeight_};
}

void PopoverCanvas::setCardAbove(bool above) {
    if (above == cardAbove_) {
        return;
    }
    cardAbove_ = above;
    resizeEdge_->setGrowsUpward(above);
    layoutCard();
}

bool PopoverCanvas::event(QEvent* event) {
    // The content asks for a new measure whenever its ideal height may have changed.
    if (event->type() == QEvent::LayoutRequest) {
        layoutCard();
        return true;
    }
    return QWidget::event(event);
}

void PopoverCanvas::paintEvent(QPaintEvent* event) {
    // Without a compositor the window is cut to the card: there is no margin to show a shadow in.
    if (!window()->testAttribute(Qt::WA_TranslucentBackground)) {
        return;
    }
    // Most repaints are of rows inside the card, where no shadow shows: within the card's rectangle it shows
    // only beyond the rounded corners' arcs (a trace of it on their softened edge pixels is not worth a
    // repaint at every frame of a row moving there).
    const QRect card = cardGeometry();
    if (card.isEmpty()) {
        return;
    }
    const int corner = static_cast<int>(std::ceil(cornerRadius));
    // A row moving inside the card, short of its corners, is told apart without building any region.
    const QRect tall = card.adjusted(0, corner, 0, -corner);
    const QRect wide = card.adjusted(corner, 0, -corner, 0);
    const QRegion& dirty = event->region();
    if (std::all_of(dirty.begin(), dirty.end(),
                    [&](const QRect& part) { return tall.contains(part) || wide.contains(part); })) {
        return;
    }
    // The corners' arcs are made once per place and size of the card, not at every frame.
    if (card != coveredCard_) {
        coveredCard_ = card;
        covered_ = QRegion(card);
        for (const QPoint& at : {card.topLeft(), QPoint(card.right() + 1 - 2 * corner, card.top()),
                                 QPoint(card.left(), card.bottom() + 1 - 2 * corner),
                                 QPoint(card.right() + 1 - 2 * corner, card.bottom() + 1 - 2 * corner)}) {
            const QRect round(at, QSize(2 * corner, 2 * corner));
            const QRect square(at.x() + (at.x() == card.left() ? 0 : corner),
                               at.y() + (at.y() == card.top() ? 0 : corner), corner, corner);
            covered_ -= QRegion(square) - QRegion(round, QRegion::Ellipse);
        }
    }
    const QRegion needed = dirty - covered_;
    if (needed.isEmpty()) {
        return;
    }
    QPainter painter(this);
    SoftShadow::paintRoundedRect(painter, QRectF(card), cornerRadius, needed);
}

void PopoverCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

// The user's height when there is one, else the content's own.
int PopoverCanvas::cardHeightWanted() const {
    return static_cast<int>(std::lround(state_.userHeight().value_or(content_->sizeHint().height())));
}

void PopoverCanvas::layoutCard() {
    cardHeight_ = cardHeightWanted();
    const QRect card = cardGeometry();

    background_->setGeometry(card);
    content_->setGeometry(card);
    stroke_->setGeometry(card);
    resizeEdge_->setGeometry(card.left(),
                             cardAbove_ ? card.top() : card.bottom() + 1 - ResizeEdge::stripHeight,
                             card.width(), ResizeEdge::stripHeight);

    const int diameter = closeButtonDiameter_;
    closeButton_->setGeometry(card.right() + 1 - diameter + closeButtonOffset, card.top() - closeButtonOffset,
                              diameter, diameter);

    // Detached, the strip stops short of the close button and straddles the card's top edge.
    const bool detached = state_.isDetached();
    const int leading = margin;
    const int trailing = detached ? 22 : margin;
    const int top = detached ? 7 : card.top() + (cardAbove_ ? ResizeEdge::stripHeight : 0);
    dragArea_->setGeometry(leading, top, std::max(0, width() - leading - trailing), dragHintHeight);

    const double measured = cardHeight_;
    if (reportedHeight_ != measured) {
        reportedHeight_ = measured;
        state_.formHeight = measured;
        if (onHeightChange_) {
            onHeightChange_(measured);
        }
    }
}

void PopoverCanvas::fadeCloseButton() {
    const bool detached = state_.isDetached();
    const double target = detached ? 1.0 : 0.0;
    closeButton_->setAttribute(Qt::WA_TransparentForMouseEvents, !detached);
    if (detached) {
        closeButton_->show();
    } else if (closeButton_->isHidden()) {
        return;
    }
    const bool running = closeFade_->state() == QAbstractAnimation::Running;
    if (running ? closeFade_->endValue().toDouble() == target : closeOpacity_->opacity() == target) {
        return;
    }
    closeFade_->stop();
    closeFade_->setStartValue(closeOpacity_->opacity());
    closeFade_->setEndValue(target);
    closeFade_->start();
}

} // namespace sorv
