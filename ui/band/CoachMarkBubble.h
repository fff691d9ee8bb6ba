#pragma once

#include "ui/band/BubbleShape.h"

#include <QImage>
#include <QPointer>
#include <QWidget>

namespace sorv {

// The coach mark's tip window: a frameless bubble 240 points wide with an arrow on its top (or bottom)
// edge, holding the tip's content 10 points inside its edges (17 on the arrow's side). Where a compositor
// blends windows, the bubble draws its own soft shadow in a transparent margin around it. It never takes
// the keyboard focus or activates itself, so the window it hangs from keeps both. Assistive tools meet it
// as a notification named by its content's window title, with the content inside.
class CoachMarkBubble : public QWidget {
    Q_OBJECT
public:
    static constexpr int bubbleWidth = 240;
    static constexpr int contentInset = 10;
    static constexpr double arrowHeight = 7;
    static constexpr double radius = 8;

    // `parentWindow` is the window it hangs from; it is translucent when that one is.
    explicit CoachMarkBubble(QWidget* parentWindow);

    // Takes `content`, dropping the earlier one, and its window title; none of its widgets will take the
    // focus.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }
    void setArrowInset(double inset);
    double arrowInset() const { return arrowInset_; }
    void setArrowEdge(BubbleShape::ArrowEdge edge);
    BubbleShape::ArrowEdge arrowEdge() const { return arrowEdge_; }
    // The bubble's size for its content, without the margin of its shadow.
    QSize fittingSize() const;
    // The margin around the bubble that its shadow takes; 0 where nothing blends windows.
    int shadowMargin() const { return shadowMargin_; }
    // Puts the bubble itself at `frame` on the desktop, its window reaching the margin further.
    void setBubbleGeometry(const QRect& frame);
    QRect bubbleGeometry() const;
    // Light on a dark window, dark on a light one.
    void takeAppearanceOpposite(const QWidget& parentWindow);

protected:
    bool event(QEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void updateShape();
    QRectF bubbleRect() const;
    QPainterPath outline() const;

    QPointer<QWidget> content_;
    double arrowInset_ = 20;
    BubbleShape::ArrowEdge arrowEdge_ = BubbleShape::ArrowEdge::top;
    int shadowMargin_ = 0;
    // The shadow as last drawn, and the outline it was drawn for.
    QImage shadow_;
    QPainterPath shadowOutline_;
};

} // namespace sorv
