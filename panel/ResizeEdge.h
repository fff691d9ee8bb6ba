#pragma once

#include "panel/PopoverState.h"

#include <QPointF>
#include <QString>
#include <QWidget>

#include <optional>

namespace sorv {

// The invisible strip along the bottom of the panel card by which the user sets the card's height.
// Dragging moves the card's bottom edge with the pointer; a double click gives the height back to the
// content.
class ResizeEdge : public QWidget {
    Q_OBJECT
public:
    static constexpr int stripHeight = 8;
    static constexpr double minimumHeight = 120;
    static constexpr double maximumHeight = 700;
    static constexpr double accessibilityStep = 20;
    static constexpr const char* cursorOwner = "resize-edge";

    explicit ResizeEdge(PopoverState& state, QWidget* parent = nullptr);

    // A height the user asked for, as stored: whole points (halves away from zero) within the limits.
    static double limitedHeight(double height);
    // The height after an accessibility step of `delta` from the user height, or from the measured one.
    static double steppedHeight(std::optional<double> userHeight, double formHeight, double delta);
    static QString accessibleValue(std::optional<double> userHeight);

    // Along the card's top edge (a panel above the icon): dragging up makes the card taller.
    void setGrowsUpward(bool upward) { growsUpward_ = upward; }

    // The accessibility adjustments; they leave `isResizing` alone.
    void increment();
    void decrement();

    // The card height at the start of the drag in progress; absent when none is.
    std::optional<double> dragStartHeight() const { return dragStartHeight_; }
    PopoverState& state() const { return state_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void dragChanged(double translation);
    void dragEnded();

    PopoverState& state_;
    std::optional<double> dragStartHeight_;
    // Where the left button went down, in global coordinates: the window grows under the pointer while
    // resizing, so positions local to the strip would move.
    std::optional<QPointF> pressPosition_;
    bool dragging_ = false;
    bool growsUpward_ = false;
    Subscription userHeightSubscription_;
};

} // namespace sorv
