#include "ui/band/CoachMarkBubble.h"

#include "panel/InputShape.h"
#include "panel/SoftShadow.h"
#include "ui/band/BubbleShape.h"

#include "panel/X11Window.h"

#include <QAccessible>
#include <QAccessibleWidget>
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

// A tip that shows unasked is announced as it appears, as screen readers do with notifications.
QAccessibleInterface* accessibleBubble(const QString& className, QObject* object) {
    if (className == QLatin1String(CoachMarkBubble::staticMetaObject.className()) && object != nullptr &&
        object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Notification);
    }
    return nullptr;
}

bool isDark(const QWidget& widget) {
    return widget.palette().color(QPalette::Window).lightnessF() < 0.5;
}

} // namespace

CoachMarkBubble::CoachMarkBubble(QWidget* parentWindow) : QWidget(parentWindow, bubbleFlags) {
    static const bool accessible = [] {
        QAccessible::installFactory(accessibleBubble);
        return true;
    }();
    (void)accessible;
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    // Where nothing blends windows, transparent pixels would show black: the bubble is then cut to its
    // outline instead.
    if (parentWindow != nullptr && parentWindow->testAttribute(Qt::WA_TranslucentBackground)) {
        setAttribute(Qt::WA_TranslucentBackground);
        shadowMargin_ = SoftShadow::extent;
    }
    const QSize bubble = fittingSize();
    resize(bubble.width() + 2 * shadowMargin_, bubble.height() + 2 * shadowMargin_);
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
    // Assistive tools know the bubble by its title, which is the content's.
    setWindowTitle(content_ ? content_->windowTitle() : QString());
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

void CoachMarkBubble::setArrowEdge(BubbleShape::ArrowEdge edge) {
    if (edge == arrowEdge_) {
        return;
    }
    arrowEdge_ = edge;
    resizeEvent(nullptr);
    update();
}

void CoachMarkBubble::setBubbleGeometry(const QRect& frame) {
    setGeometry(frame.adjusted(-shadowMargin_, -shadowMargin_, shadowMargin_, shadowMargin_));
}

QRect CoachMarkBubble::bubbleGeometry() const {
    return geometry().adjusted(shadowMargin_, shadowMargin_, -shadowMargin_, -shadowMargin_);
}

QRectF CoachMarkBubble::bubbleRect() const {
    return QRectF(rect().adjusted(shadowMargin_, shadowMargin_, -shadowMargin_, -shadowMargin_));
}

QPainterPath CoachMarkBubble::outline() const {
    return BubbleShape::path(bubbleRect(), arrowInset_, arrowHeight, radius, arrowEdge_);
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
        const QRect bubble = bubbleRect().toRect();
        const int arrow = static_cast<int>(arrowHeight);
        const int top = contentInset + (arrowEdge_ == BubbleShape::ArrowEdge::top ? arrow : 0);
        const int bottom = contentInset + (arrowEdge_ == BubbleShape::ArrowEdge::bottom ? arrow : 0);
        content_->setGeometry(bubble.x() + contentInset, bubble.y() + top, bubble.width() - 2 * contentInset,
                              bubble.height() - top - bottom);
    }
    updateShape();
}

void CoachMarkBubble::updateShape() {
    const QRegion outlined(outline().toFillPolygon().toPolygon(), Qt::WindingFill);
    if (testAttribute(Qt::WA_TranslucentBackground)) {
        clearMask();
        // Clicks on the shadow pass to what lies behind it.
        InputShape::set(*this, outlined);
        return;
    }
    setMask(outlined);
}

bool CoachMarkBubble::event(QEvent* event) {
    if (event->type() == QEvent::Show) {
        X11Window::keepOutOfTaskLists(*this);
        // The shadow's margin is the bubble's own: no compositor draws a shadow of the whole window.
        if (shadowMargin_ > 0) {
            X11Window::setFrameExtents(*this,
                                       QMargins(shadowMargin_, shadowMargin_, shadowMargin_, shadowMargin_));
        }
        X11Window::refuseCompositorShadow(*this);
    }
    // A window system that activates it anyway (some give every new window the focus) is overruled at
    // once: the window it hangs from keeps the keyboard.
    if (event->type() == QEvent::WindowActivate && parentWidget() != nullptr) {
        parentWidget()->activateWindow();
    }
    // A window manager that frames the window may read only its outline when it maps it: the input shape
    // is told again once it shows.
    if (event->type() == QEvent::Show && testAttribute(Qt::WA_TranslucentBackground)) {
        QMetaObject::invokeMethod(
            this, [this] { updateShape(); }, Qt::QueuedConnection);
    }
    return QWidget::event(event);
}

bool CoachMarkBubble::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // A window manager frames the window anew each time it maps it, and a new frame carries none of what
    // the window asked of compositors.
    if (X11Window::wasMapped(*this, eventType, message)) {
        X11Window::refuseCompositorShadow(*this);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

void CoachMarkBubble::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPainterPath bubble = outline();
    if (shadowMargin_ > 0) {
        if (shadow_.size() != size() || shadowOutline_ != bubble) {
            shadow_ = SoftShadow::render(bubble, size());
            shadowOutline_ = bubble;
        }
        painter.drawImage(0, 0, shadow_);
    }
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette().color(QPalette::Window));
    painter.drawPath(bubble);
}

} // namespace sorv
