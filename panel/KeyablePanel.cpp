#include "panel/KeyablePanel.h"

#include "panel/InputShape.h"
#include "panel/PopoverCanvas.h"
#include "panel/X11Window.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>

namespace sorv {
namespace {

enum class EditAction { paste, copy, cut, selectAll };

std::optional<EditAction> editShortcut(int key) {
    switch (key) {
    case Qt::Key_V:
        return EditAction::paste;
    case Qt::Key_C:
        return EditAction::copy;
    case Qt::Key_X:
        return EditAction::cut;
    case Qt::Key_A:
        return EditAction::selectAll;
    default:
        return std::nullopt;
    }
}

template <class Editor> void apply(Editor& editor, EditAction action) {
    switch (action) {
    case EditAction::paste:
        editor.paste();
        break;
    case EditAction::copy:
        editor.copy();
        break;
    case EditAction::cut:
        editor.cut();
        break;
    case EditAction::selectAll:
        editor.selectAll();
        break;
    }
}

// The first text editor from the focused widget outwards takes the action.
bool sendToFocusChain(QWidget* focus, const QWidget* window, EditAction action) {
    for (QWidget* w = focus; w != nullptr; w = w->parentWidget()) {
        if (auto* line = qobject_cast<QLineEdit*>(w)) {
            apply(*line, action);
            return true;
        }
        if (auto* text = qobject_cast<QTextEdit*>(w)) {
            apply(*text, action);
            return true;
        }
        if (auto* plain = qobject_cast<QPlainTextEdit*>(w)) {
            apply(*plain, action);
            return true;
        }
        if (w == window) {
            break;
        }
    }
    return false;
}

// The X screen number of $DISPLAY (":0.1" is screen 1).
int x11ScreenNumber() {
    const QByteArray display = qgetenv("DISPLAY");
    const qsizetype colon = display.lastIndexOf(':');
    const qsizetype dot = display.indexOf('.', colon < 0 ? 0 : colon);
    return dot < 0 ? 0 : display.mid(dot + 1).toInt();
}

// A compositing manager owns the selection _NET_WM_CM_S<screen> while it runs. Outside X11 (Wayland) the
// display server itself composites.
bool compositorRuns() {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || x11->connection() == nullptr) {
        return true;
    }
    xcb_connection_t* connection = x11->connection();
    const std::string name = "_NET_WM_CM_S" + std::to_string(x11ScreenNumber());
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr),
        &std::free);
    if (!atom || atom->atom == XCB_ATOM_NONE) {
        return false;
    }
    const std::unique_ptr<xcb_get_selection_owner_reply_t, decltype(&std::free)> owner(
        xcb_get_selection_owner_reply(connection, xcb_get_selection_owner(connection, atom->atom), nullptr),
        &std::free);
    return owner && owner->owner != XCB_WINDOW_NONE;
}

} // namespace

KeyablePanel::KeyablePanel()
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
    // Without a compositor, transparent pixels show as black: the window is then filled with the palette's
    // window colour and its shape alone makes the card.
    if (compositorRuns()) {
        setAttribute(Qt::WA_TranslucentBackground);
        // The card draws its own soft shadow in its margin; the margin published as the window's own frame
        // keeps compositors from darkening all of it with a shadow of the window's rectangle.
        shadowMargin_ = PopoverCanvas::margin;
    }
    setAttribute(Qt::WA_DeleteOnClose, false);
    setFocusPolicy(Qt::StrongFocus);
    // Key presses go to the focused child first; this is how the panel looks at them before it does.
    qApp->installEventFilter(this);
}

KeyablePanel::~KeyablePanel() {
    qApp->removeEventFilter(this);
}

void KeyablePanel::setContent(QWidget* content) {
    content_ = content;
    if (content_) {
        content_->setParent(this);
        content_->setGeometry(rect());
        content_->show();
    }
}

void KeyablePanel::setCardGeometry(const QRect& card) {
    if (card != card_) {
        card_ = card;
        updateShape();
        publishFrameExtents();
    }
}

void KeyablePanel::publishFrameExtents() {
    // Only the card shows: the window manager keeps it, not the margin, clear of a panel's reserved edge,
    // so the card can meet that edge.
    if (card_.isEmpty() || windowHandle() == nullptr) {
        return;
    }
    const QMargins insets(card_.left(), card_.top(), width() - card_.x() - card_.width(),
                          height() - card_.y() - card_.height());
    if (insets != publishedInsets_) {
        publishedInsets_ = insets;
        X11Window::setFrameExtents(*this, insets);
    }
}

QRegion KeyablePanel::shape() const {
    return QRegion(card_.adjusted(-shadowMargin_, -shadowMargin_, shadowMargin_, shadowMargin_)) +
           inputShape();
}

QRegion KeyablePanel::inputShape() const {
    QRegion region(card_);
    if (content_) {
        for (const QObject* child : content_->children()) {
            if (const auto* widget = qobject_cast<const QWidget*>(child);
                widget != nullptr && !widget->isHidden()) {
                // A child that is not a rectangle says so with its own mask.
                const QRegion outline = widget->mask().isEmpty() ? QRegion(widget->geometry())
                                                                 : widget->mask().translated(widget->pos());
                region += outline.translated(content_->pos());
            }
        }
    }
    return region;
}

void KeyablePanel::scheduleShapeUpdate() {
    if (shapeUpdatePending_) {
        return;
    }
    shapeUpdatePending_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            shapeUpdatePending_ = false;
            updateShape();
        },
        Qt::QueuedConnection);
}

void KeyablePanel::updateShape() {
    const QRegion region = shape();
    if (region.isEmpty()) {
        clearMask();
    } else if (region != mask()) {
        setMask(region);
    }
    // The shadow's margin reaches over the status icon above or below the card; the icon's next click
    // must reach the icon.
    if (shadowMargin_ > 0) {
        const QRegion input = inputShape();
        if (input != inputShape_) {
            inputShape_ = input;
            InputShape::set(*this, input.isEmpty() ? QRegion(rect()) : input);
        }
    }
}

void KeyablePanel::setKeyMonitor(std::function<bool(const QKeyEvent&)> monitor) {
    keyMonitor_ = std::move(monitor);
}

bool KeyablePanel::performKeyEquivalent(const QKeyEvent& event) {
    // Exactly Control: Shift, Alt, Meta, the keypad and the group switch all make another key.
    if (event.modifiers() != Qt::ControlModifier) {
        return false;
    }
    if (event.key() == Qt::Key_W) {
        close();
        return true;
    }
    const std::optional<EditAction> action = editShortcut(event.key());
    return action && sendToFocusChain(QApplication::focusWidget(), this, *action);
}

bool KeyablePanel::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::ChildAdded:
    case QEvent::ChildRemoved:
        if (content_ && watched == content_) {
            scheduleShapeUpdate();
        }
        return false;
    case QEvent::Show:
        // A window manager that frames the window reads its shapes again when it maps it, and some read
        // only its outline then: the input shape is told again once the window shows.
        if (watched == this) {
            inputShape_ = QRegion();
            scheduleShapeUpdate();
            return false;
        }
        [[fallthrough]];
    case QEvent::Hide:
        if (watched == this) {
            // The release of a press that closed the panel goes elsewhere.
            escapeDown_ = false;
        }
        [[fallthrough]];
    case QEvent::Move:
    case QEvent::Resize:
        if (content_ && watched->parent() == content_) {
            scheduleShapeUpdate();
        }
        return false;
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
        break;
    default:
        return false;
    }
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr || widget->window() != this) {
        return false;
    }
    const auto& key = static_cast<const QKeyEvent&>(*event);
    if (key.key() == Qt::Key_Escape && !key.isAutoRepeat()) {
        if (event->type() == QEvent::KeyPress) {
            escapeDown_ = true;
        } else {
            // XWayland drops the first press after a keyboard's keymap arrives (a keyboard plugged in, a
            // remote or on-screen keyboard), so Esc's release may come alone: it stands for its lost press.
            // Taken here, the release reaches no parent to be counted again.
            if (!std::exchange(escapeDown_, false)) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, key.modifiers(), key.nativeScanCode(),
                                key.nativeVirtualKey(), key.nativeModifiers(), QStringLiteral("\x1b"));
                QApplication::sendEvent(widget, &press);
            }
            return true;
        }
    }
    if (event->type() != QEvent::KeyPress) {
        return false;
    }
    // A copy, so that a monitor that removes itself does not end its own call.
    if (const auto monitor = keyMonitor_; monitor && monitor(key)) {
        return true;
    }
    return performKeyEquivalent(key);
}

void KeyablePanel::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (content_) {
        content_->setGeometry(rect());
    }
    publishFrameExtents();
}

void KeyablePanel::showEvent(QShowEvent* event) {
    // The panel is part of the tray icon, not an application's window of its own.
    X11Window::keepOutOfTaskLists(*this);
    QWidget::showEvent(event);
    // Before the window is mapped, where the window manager first places it.
    publishFrameExtents();
    X11Window::refuseCompositorShadow(*this);
}

bool KeyablePanel::nativeEvent(const QByteArray& eventType, void* message, qintptr* result) {
    // A window manager frames the window anew each time it maps it, and a new frame carries none of what
    // the window asked of compositors.
    if (X11Window::wasMapped(*this, eventType, message)) {
        X11Window::refuseCompositorShadow(*this);
    }
    return QWidget::nativeEvent(eventType, message, result);
}

} // namespace sorv
