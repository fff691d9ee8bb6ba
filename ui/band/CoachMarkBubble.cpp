#include "ui/band/CoachMarkBubble.h"

#include "ui/band/BubbleShape.h"

#include "panel/X11Window.h"

#include <QEvent>
#include <QPainter>

#include <QPalette>
#include <algorithm>

namespace sorv {
namespace {

constexpr Qt::WindowFlags bubbleFlags = Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                                        Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint;

QPalette appearance(bool dark) {
    QPalette palette;
    const QColor window = dark ? QColor(0x32, 0x32, 0x32) : QColor(0xEC, 0xEC, 0xEC);
    const QColor text = dark ? QColor(0xFF, 0xFF, 0xFF) : QColor(0x1D, 0x1D, 0x1F);
    const QColor base = dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        palette.setColor(group, QPalette::Window, window);
        palette.setColor(group, QPalette::Button, window);
        palette.setColor(group, QPalette::Base, base);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::Link, text);
    }
    return palette;
}

bool isDark(const QWidget& widget) {
    return widget.palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

CoachMarkBubble::CoachMarkBubble(QWidget* parentWindow) : QWidget(parentWindow, bubbleFlags) {
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Where nothing blends windows, transparent pixels would show black: the bubble is then cut to its
    // outline instead.
    if (parentWindow != nullptr && parentWindow->testAttribute(Qt::WA_TranslucentBackground)) {
        setAttribute(Qt::WA_TranslucentBackground);
    }
    resize(fittingSize());
}

void CoachMarkBubble::setContent(QWidget* content) {
    if (content_ == content) {
        return;
    }
    if (content_) {
        content_->hide();
        // It may be in the middle of its own click.
        content_->deleteLater();
    }
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setFocusPolicy(Qt::NoFocus);
        for (QWidget* child : content_->findChildren<QWidget*>()) {
            child->setFocusPolicy(Qt::NoFocus);
        }
        content_->show();
    }
    resizeEvent(nullptr);
}

void CoachMarkBubble::setArrowInset(double inset) {
    arrowInset_ = inset;
    updateShape();
    update();
}

QSize CoachMarkBubble::fittingSize() const {
    const int inner = bubbleWidth - 2 * contentInset;
    int height = 0;
    if (content_) {
        height =
            content_->hasHeightForWidth() ? content_->heightForWidth(inner) : content_->sizeHint().height();
    }
    return {bubbleWidth, std::max(height, 0) + 2 * contentInset + static_cast<int>(arrowHeight)};
}

void CoachMarkBubble::takeAppearanceOpposite(const QWidget& parentWindow) {
    setPalette(appearance(!isDark(parentWindow)));
}

void CoachMarkBubble::resizeEvent(QResizeEvent*) {
    if (content_) {
        const int top = contentInset + static_cast<int>(arrowHeight);
        content_->setGeometry(contentInset, top, width() - 2 * contentInset, height() - top - contentInset);
    }
    updateShape();
}

void CoachMarkBubble::updateShape() {
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        clearMask();
        return;
    }
    const QPainterPath outline = BubbleShape::path(QRectF(rect()), arrowInset_, arrowHeight, radius);
    setMask(QRegion(outline.toFillPolygon().toPolygon(), Qt::WindingFill));
}

bool CoachMarkBubble::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        X11Window::keepOutOfTaskLists(*this);
    }
    // A window system that activates it anyway (some give every new window the focus) is overruled at
    // once: the window it hangs from keeps the keyboard.
    if (event->type() == QEvent::WindowActivate && parentWidget() != nullptr) {
        parentWidget()->activateWindow();
    }
    return QWidget::event(event);
}

void CoachMarkBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(BubbleShape::path(QRectF(rect()), arrowInset_, arrowHeight, radius));
}

} // namespace sorv
