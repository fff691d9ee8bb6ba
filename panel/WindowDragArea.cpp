#include "panel/WindowDragArea.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

namespace sorv {

WindowDragArea::WindowDragArea(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::OpenHandCursor);
}

// Never quite clear: a window system may let clicks through pixels that have no alpha at all.
void WindowDragArea::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor fill(Qt::black);
    fill.setAlphaF(0.01);
    painter.fillRect(rect(), fill);
}

void WindowDragArea::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    emit pressed();
    setCursor(Qt::ClosedHandCursor);
    QWindow* handle = window()->windowHandle();
    if (handle != nullptr && handle->startSystemMove()) {
        // The window system owns the pointer until release; the release never reaches this view.
        setCursor(Qt::OpenHandCursor);
        return;
    }
    moveStart_ = MoveStart{event->globalPosition(), window()->pos()};
}

void WindowDragArea::mouseMoveEvent(QMouseEvent* event) {
    if (!moveStart_) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    event->accept();
    const QPointF delta = event->globalPosition() - moveStart_->pointer;
    window()->move(moveStart_->window + delta.toPoint());
}

void WindowDragArea::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !moveStart_) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    moveStart_.reset();
    setCursor(Qt::OpenHandCursor);
}

} // namespace sorv
