/*
 * Keeps a tip bubble beside a marked widget by turning setter calls and events seen on the
 * widget's ancestor chain into a single queued decision. That decision reads the state as it is by
 * then and either shows the bubble, with fresh content and placement, or hides it. A hide of the
 * marked widget's window also acts at once.
 */
#include "ui/band/CoachMark.h"

#include "ui/band/CoachMarkBubble.h"
#include "ui/band/CoachMarkPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <cmath>
#include <utility>

namespace sorv {

CoachMark::CoachMark(QWidget* marked, TipBuilder tip)
    : QObject(marked), marked_(marked), tip_(std::move(tip)) {
    watchChain();
}

// The bubble's Qt parent is the window, not this object, so it has to be deleted here; the
// QPointer is null if the window destroyed it first.
CoachMark::~CoachMark() {
    if (bubble_) {
        hide();
        delete bubble_.data();
    }
}

void CoachMark::setPresented(bool presented) {
    if (presented == isPresented_) {
        return;
    }
    isPresented_ = presented;
    scheduleDecision();
}

void CoachMark::setRoom(RoomOf room) {
    room_ = std::move(room);
    scheduleDecision();
}

bool CoachMark::isShown() const {
    return bubble_ && bubble_->isVisible();
}

// Starts over on each call, since a reparented ancestor changes the chain. The filters go up to
// the window because a move of any ancestor shifts the marked widget on screen.
void CoachMark::watchChain() {
    for (const QPointer<QWidget>& widget : watched_) {
        if (widget) {
            widget->removeEventFilter(this);
        }
    }
    watched_.clear();
    for (QWidget* widget = marked_; widget != nullptr; widget = widget->parentWidget()) {
        widget->installEventFilter(this);
        watched_.emplace_back(widget);
        if (widget->isWindow()) {
            break;
        }
    }
}

bool CoachMark::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
        watchChain();
        scheduleDecision();
        break;
    case QEvent::Hide:
        // A window closing takes its tip with it at once, not a turn later.
        if (marked_ && watched == marked_->window()) {
            hide();
        }
        scheduleDecision();
        break;
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
        scheduleDecision();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

// Merges a burst of changes into one decision: ten Move events in one turn queue a single call.
// The flag drops before decide() runs, so a change raised meanwhile can queue the next.
void CoachMark::scheduleDecision() {
    if (decisionPending_) {
        return;
    }
    decisionPending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            decisionPending_ = false;
            decide();
        },
        Qt::QueuedConnection);
}

void CoachMark::decide() {
    QWidget* window = marked_ ? marked_->window() : nullptr;
    // A Wayland compositor places every window itself, so the tip's own window would land anywhere and take
    // the keyboard from the panel; there the tip is left out.
    const bool ownWindowPlaceable = !QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
    if (isPresented_ && ownWindowPlaceable && window != nullptr && window != marked_ &&
        marked_->isVisible() && window->isVisible()) {
        // The window's place as its Move events tell it, the events that bring this decision back.
        const QPoint topLeft = window->geometry().topLeft() + marked_->mapTo(window, QPoint(0, 0));
        show(QRect(topLeft, marked_->size()), window);
    } else {
        hide();
    }
}

void CoachMark::show(const QRect& anchor, QWidget* parentWindow) {
    if (!bubble_) {
        bubble_ = new CoachMarkBubble(parentWindow);
    }
    // Passing the flags keeps the bubble a window of its own when the marked widget has gone to
    // another window; setParent() also hides it, which the show() below undoes.
    if (bubble_->parentWidget() != parentWindow) {
        bubble_->setParent(parentWindow, bubble_->windowFlags());
    }
    bubble_->takeAppearanceOpposite(*parentWindow);
    bubble_->setContent(tip_ ? tip_() : nullptr);
    // Measured only after the new content is in, as the height comes from it.
    const QSize size = bubble_->fittingSize();
    CoachMarkPlacement::Room room;
    if (room_) {
        room = room_(*parentWindow);
    } else if (const QScreen* screen = parentWindow->screen()) {
        room.area = QRectF(screen->availableGeometry());
    }
    // An empty area, from room_ or for want of a screen, means no limits to keep to, so the bubble
    // simply hangs below.
    const CoachMarkPlacement placement =
        room.area.isEmpty()
            ? CoachMarkPlacement::below(QRectF(anchor), QRectF(parentWindow->geometry()), QSizeF(size))
            : CoachMarkPlacement::place(QRectF(anchor), QRectF(parentWindow->geometry()), QSizeF(size), room,
                                        bubble_->shadowMargin());
    bubble_->setArrowEdge(placement.above ? BubbleShape::ArrowEdge::bottom : BubbleShape::ArrowEdge::top);
    bubble_->setArrowInset(placement.arrowInset);
    bubble_->setBubbleGeometry(QRect(QPoint(static_cast<int>(std::lround(placement.frame.x())),
                                            static_cast<int>(std::lround(placement.frame.y()))),
                                     size));
    bubble_->show();
    bubble_->raise();
}

void CoachMark::hide() {
    if (bubble_) {
        bubble_->hide();
    }
}

} // namespace sorv
