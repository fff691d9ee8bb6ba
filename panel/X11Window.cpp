/*
 * Talks to the X server directly over Qt's own xcb connection, to set window properties and send
 * window manager requests on a widget's native window. The functions that change something first
 * fetch the connection and return quietly without one, then look up atoms by name, write a
 * property or message the root window, and flush. Nothing is kept between calls, so atoms and
 * window parents are asked for again each time, and each such question waits for the server's
 * answer. The mapping test only reads an event it is handed and sends no request.
 */
#include "panel/X11Window.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace sorv::X11Window {
namespace {

// xcb allocates replies with malloc and leaves them to the caller, so they must go back through
// free, not delete. A failed request gives a null reply, which every user here checks.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The connection belongs to Qt: use it, but never disconnect it.
xcb_connection_t* connection() {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) {
        return nullptr;
    }
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t atom(xcb_connection_t* c, const char* name) {
    // The 0 (only_if_exists) makes the server create an unknown name, so XCB_ATOM_NONE here means
    // that the request failed, not that no program supports the atom.
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
}

// The root window of the screen the window is on.
xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window) {
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, window), nullptr),
                                             &std::free);
    return tree ? tree->root : xcb_window_t{XCB_WINDOW_NONE};
}

void sendToRoot(xcb_connection_t* c, xcb_window_t window, xcb_atom_t type, const std::uint32_t (&data)[5]) {
    const xcb_window_t root = rootOf(c, window);
    if (root == XCB_WINDOW_NONE || type == XCB_ATOM_NONE) {
        return;
    }
    xcb_client_message_event_t event;
    // The whole event goes over the wire, so fields not set below must be zero rather than stack
    // leftovers.
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    std::memcpy(event.data.data32, data, sizeof data);
    // Window managers select these substructure events on the root, which is how a message about
    // `window` reaches them.
    xcb_send_event(c, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char*>(&event));
}

} // namespace

void keepOutOfTaskLists(QWidget& window) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    const auto id = static_cast<xcb_window_t>(window.winId());
    const xcb_atom_t state = atom(c, "_NET_WM_STATE");
    const xcb_atom_t wanted[] = {atom(c, "_NET_WM_STATE_SKIP_TASKBAR"), atom(c, "_NET_WM_STATE_SKIP_PAGER")};
    if (state == XCB_ATOM_NONE) {
        return;
    }
    // A window about to be mapped carries its state itself; Qt adds its own to what it finds there.
    std::vector<xcb_atom_t> atoms;
    const Reply<xcb_get_property_reply_t> current(
        xcb_get_property_reply(c, xcb_get_property(c, 0, id, state, XCB_ATOM_ATOM, 0, 1024), nullptr),
        &std::free);
    // A property that was never set comes back with format 0 and no type, and the list then starts
    // empty.
    if (current && current->format == 32 && current->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(current.get()));
        // The length is in bytes and an atom takes four: 8 bytes are 2 atoms.
        atoms.assign(values, values + xcb_get_property_value_length(current.get()) / 4);
    }
    for (const xcb_atom_t a : wanted) {
        if (a != XCB_ATOM_NONE && std::find(atoms.begin(), atoms.end(), a) == atoms.end()) {
            atoms.push_back(a);
        }
    }
    // Replacing discards the old list, which is why the existing states were read and merged
    // first.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, state, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(atoms.size()), atoms.data());
    // xcb buffers requests; without a flush this one could wait until something else sends.
    xcb_flush(c);
}

void requestActivation(QWidget& window) {
    xcb_connection_t* c = connection();
    if (c == nullptr) {
        return;
    }
    // Source 2, a pager: the request stands for the user's own choice, which no focus-stealing rule refuses.
    sendToRoot(c, static_cast<xcb_window_t>(window.winId()), atom(c, "_NET_ACTIVE_WINDOW"),
               {2, XCB_CURRENT_TIME, XCB_WINDOW_NONE, 0, 0});
    xcb_flush(c);
}

void setFrameExtents(QWidget& window, const QMargins& insets) {
    xcb_connection_t* c = connection();
    // winId() would create a native window too early, hence the check for the handle first.
    if (c == nullptr || window.windowHandle() == nullptr) {
        return;
    }
    const xcb_atom_t extents = atom(c, "_GTK_FRAME_EXTENTS");
    if (extents == XCB_ATOM_NONE) {
        return;
    }
    const qreal ratio = window.devicePixelRatioF();
    const auto native = [ratio](int side) {
        // At a ratio of 1.25 a margin of 10 gives 12.5, rounded to 13. A negative margin becomes 0
        // instead of wrapping to a huge unsigned value.
        return static_cast<std::uint32_t>(std::max(0L, std::lround(side * ratio)));
    };
    // Left, right, top, bottom.
    const std::uint32_t sides[4] = {native(insets.left()), native(insets.right()), native(insets.top()),
                                    native(insets.bottom())};
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, static_cast<xcb_window_t>(window.winId()), extents,
                        XCB_ATOM_CARDINAL, 32, 4, sides);
    xcb_flush(c);
}

void refuseCompositorShadow(QWidget& window) {
    xcb_connection_t* c = connection();
    if (c == nullptr || window.windowHandle() == nullptr) {
        return;
    }
    const xcb_atom_t shadow = atom(c, "_COMPTON_SHADOW");
    if (shadow == XCB_ATOM_NONE) {
        return;
    }
    const std::uint32_t none = 0;
    xcb_window_t current = static_cast<xcb_window_t>(window.winId());
    // A window manager may nest the window more than one level deep in its frame.
    for (int depth = 0; depth < 8 && current != XCB_WINDOW_NONE; ++depth) {
        // Marked before its parent is looked up, so the window itself gets the property even if
        // that query fails.
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, current, shadow, XCB_ATOM_CARDINAL, 32, 1, &none);
        const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, current), nullptr),
                                                 &std::free);
        // The climb ends at the child of the root, leaving the root unmarked. A window not framed
        // yet has the root as parent, so only it is marked.
        if (!tree || tree->parent == tree->root) {
            break;
        }
        current = tree->parent;
    }
    xcb_flush(c);
}

bool wasMapped(const QWidget& window, const QByteArray& eventType, const void* message) {
    if (message == nullptr || eventType != "xcb_generic_event_t") {
        return false;
    }
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    // The top bit flags events sent by another client; masking it lets those match too.
    if ((event->response_type & 0x7f) != XCB_MAP_NOTIFY) {
        return false;
    }
    const auto* map = static_cast<const xcb_map_notify_event_t*>(message);
    return map->window == static_cast<xcb_window_t>(window.winId());
}

} // namespace sorv::X11Window
