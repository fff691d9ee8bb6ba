/*
 * Turns drags, double clicks and the steps of assistive tools into assignments to the shared
 * state's user height, which the panel's controller observes. A left press only records a point;
 * the first move far enough from it starts the drag, which fixes the start height and raises the
 * resizing flag. Release, hiding or a fresh press after a lost release ends the drag through one
 * path that clears both. The accessible element writes the same field within the same limits, so
 * the pointer and the tools cannot set different ranges.
 */
#include "panel/ResizeEdge.h"

#include "panel/PanelCursor.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QAccessibleWidget>
#include <QCursor>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace sorv {
namespace {

// Qt hands widgets a global position rounded to whole points; the local one keeps its fraction.
QPointF globalPoint(const QWidget* widget, const QMouseEvent* event) {
    return widget->mapToGlobal(event->position());
}

// An adjustable element: the value interface for assistive tools that set values, the increase and
// decrease actions for those that step.
class ResizeEdgeAccessible final : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit ResizeEdgeAccessible(ResizeEdge* edge) : QAccessibleWidget(edge, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Value) {
            return ResizeEdge::accessibleValue(edge()->state().userHeight());
        }
        return QAccessibleWidget::text(t);
    }

    void* interface_cast(QAccessible::InterfaceType t) override {
        if (t == QAccessible::ValueInterface) {
            // The cast moves the pointer to the second base class; a plain `this` turned into
            // void* would give Qt the wrong address.
            return static_cast<QAccessibleValueInterface*>(this);
        }
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override {
        return QAccessibleWidget::actionNames() << increaseAction() << decreaseAction();
    }

    void doAction(const QString& name) override {
        if (name == increaseAction()) {
            edge()->increment();
        } else if (name == decreaseAction()) {
            edge()->decrement();
        } else {
            QAccessibleWidget::doAction(name);
        }
    }

    QVariant currentValue() const override {
        const PopoverState& state = edge()->state();
        // While the user has set no height this number is the card's measured one, though text()
        // says that the card follows its content.
        return state.userHeight().value_or(state.formHeight);
    }
    void setCurrentValue(const QVariant& value) override {
        // The value comes from outside, so it is limited here: with the range of 120 to 700, a
        // request for 900 stores 700.
        edge()->state().userHeight = ResizeEdge::limitedHeight(value.toDouble());
    }
    QVariant maximumValue() const override { return ResizeEdge::maximumHeight; }
    QVariant minimumValue() const override { return ResizeEdge::minimumHeight; }
    QVariant minimumStepSize() const override { return ResizeEdge::accessibilityStep; }

private:
    ResizeEdge* edge() const { return static_cast<ResizeEdge*>(widget()); }
};

QAccessibleInterface* accessibleFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(ResizeEdge::staticMetaObject.className()) && object->isWidgetType()) {
        return new ResizeEdgeAccessible(static_cast<ResizeEdge*>(object));
    }
    // Null leaves the object to Qt's other factories.
    return nullptr;
}

} // namespace

ResizeEdge::ResizeEdge(PopoverState& state, QWidget* parent) : QWidget(parent), state_(state) {
    // The function-local static installs the factory once for the process, however many edges are
    // built.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(accessibleFactory);
        return true;
    }();
    (void)factoryInstalled;

    setAccessibleName(QStringLiteral("Panel height"));
    userHeightSubscription_ = state_.userHeight.onAssign([this](const std::optional<double>&) {
        if (QAccessible::isActive()) {
            // After a double click the height is absent, so the measured one is announced, as
            // currentValue() would give it.
            QAccessibleValueChangeEvent event(this, state_.userHeight().value_or(state_.formHeight));
            QAccessible::updateAccessibility(&event);
        }
    });
}

double ResizeEdge::limitedHeight(double height) {
    return std::clamp(std::round(height), minimumHeight, maximumHeight);
}

double ResizeEdge::steppedHeight(std::optional<double> userHeight, double formHeight, double delta) {
    // Without a user height the step starts from the measured one: 250.4 with a delta of 10 gives
    // 260.
    return limitedHeight(userHeight.value_or(formHeight) + delta);
}

QString ResizeEdge::accessibleValue(std::optional<double> userHeight) {
    if (!userHeight) {
        return QStringLiteral("Follows the content");
    }
    return QString::asprintf("%lld points", static_cast<long long>(*userHeight));
}

void ResizeEdge::increment() {
    state_.userHeight = steppedHeight(state_.userHeight(), state_.formHeight, accessibilityStep);
}

void ResizeEdge::decrement() {
    state_.userHeight = steppedHeight(state_.userHeight(), state_.formHeight, -accessibilityStep);
}

void ResizeEdge::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // A release taken by another grab never reached this view: that drag is over, and this one starts
    // from the card as it is now.
    if (dragging_) {
        dragging_ = false;
        dragEnded();
    }
    // Kept in global coordinates, since the edge itself moves as the card's height changes and a
    // local point would shift with it.
    pressPosition_ = globalPoint(this, event);
    event->accept();
}

void ResizeEdge::mouseMoveEvent(QMouseEvent* event) {
    if (!pressPosition_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    const QPointF translation = globalPoint(this, event) - *pressPosition_;
    // The gesture starts once the pointer has moved one point from where it went down.
    if (!dragging_ && std::hypot(translation.x(), translation.y()) < 1) {
        return;
    }
    dragging_ = true;
    // Screen y grows downward: where the card grows upward, a move from y 500 to 480 is -20 and
    // must add 20.
    dragChanged(growsUpward_ ? -translation.y() : translation.y());
    event->accept();
}

void ResizeEdge::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressPosition_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // A click without a drag must not reach dragEnded(), whose assignment notifies observers even
    // when the flag was already false.
    const bool wasDragging = dragging_;
    pressPosition_.reset();
    dragging_ = false;
    if (wasDragging) {
        dragEnded();
    }
    event->accept();
}

void ResizeEdge::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseDoubleClickEvent(event);
        return;
    }
    // Dropping the height lets the card follow its content again.
    state_.userHeight = std::nullopt;
    event->accept();
}

void ResizeEdge::enterEvent(QEnterEvent* event) {
    PanelCursor::show(QCursor(Qt::SizeVerCursor), cursorOwner);
    QWidget::enterEvent(event);
}

void ResizeEdge::leaveEvent(QEvent* event) {
    PanelCursor::leave(cursorOwner);
    QWidget::leaveEvent(event);
}

// A panel closed in the middle of a drag never delivers the release; without this the window would stay
// at its resizing height and the next drag would start from a stale height.
void ResizeEdge::hideEvent(QHideEvent* event) {
    const bool wasDragging = dragging_;
    pressPosition_.reset();
    dragging_ = false;
    if (wasDragging) {
        dragEnded();
    }
    QWidget::hideEvent(event);
}

void ResizeEdge::dragChanged(double translation) {
    // The translation is the whole way from the press, so it is added to a fixed start: from 300,
    // moves to 10 and then 25 give 310 and 325. Added to the current height, the second would give
    // 335.
    const double start = dragStartHeight_.value_or(state_.formHeight);
    if (!dragStartHeight_) {
        dragStartHeight_ = start;
        // Raised before the first height is assigned, so that a detached window follows a
        // shrinking card at once instead of after the delay.
        state_.isResizing = true;
    }
    state_.userHeight = limitedHeight(start + translation);
}

void ResizeEdge::dragEnded() {
    dragStartHeight_.reset();
    // Observers fit the window to the card at this assignment, so it comes at the end of the drag.
    state_.isResizing = false;
}

} // namespace sorv
