/*
 * Keeps a screen-sized transparent X window on a connection of its own and turns presses on it
 * into a Qt signal. The constructor ties the connection's descriptor to the event loop; the window
 * itself is made by the first `cover`, and from then on is only mapped and unmapped. A null `x11_`
 * means that covering is impossible, and the public calls then do nothing. `covering_` follows the
 * mapping and also decides whether a press is still reported.
 */
#include "panel/DesktopClickCatcher.h"

#include "panel/XConnection.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>

namespace sorv {
namespace {

// The first 32-bit TrueColor visual of the screen: its alpha lets the window show nothing.
xcb_visualid_t transparentVisual(const xcb_screen_t& screen) {
    // Visuals are grouped by depth, so the search is a loop within a loop; XCB_NONE tells the
    // caller that no depth of 32 offers such a visual.
    for (xcb_depth_iterator_t depths = xcb_screen_allowed_depths_iterator(&screen); depths.rem > 0;
         xcb_depth_next(&depths)) {
        if (depths.data->depth != 32) {
            continue;
        }
        for (xcb_visualtype_iterator_t visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0;
             xcb_visualtype_next(&visuals)) {
            if (visuals.data->_class == XCB_VISUAL_CLASS_TRUE_COLOR) {
                return visuals.data->visual_id;
            }
        }
    }
    return XCB_NONE;
}

} // namespace

// Member order matters: `connection` and `screen` are initialised from `x`, so it comes first, and
// `notifier` comes last so that it is destroyed before the connection whose descriptor it watches.
struct DesktopClickCatcher::X11 {
    XConnection x;
    xcb_connection_t* connection = x.get();
    const xcb_screen_t* screen = x.screen();
    xcb_window_t window = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    explicit X11(const std::string& display) : x(display) {}

    bool isUsable() const { return x.isUsable(); }

    xcb_atom_t atom(const char* name) const { return x.atom(name); }

    // Replaces the whole property, so each call must pass the full list of values. The length
    // counts 32-bit items, not bytes.
    void setAtoms(const char* property, std::initializer_list<const char*> values) const {
        std::vector<xcb_atom_t> atoms;
        for (const char* value : values) {
            atoms.push_back(atom(value));
        }
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, atom(property), XCB_ATOM_ATOM, 32,
                            static_cast<std::uint32_t>(atoms.size()), atoms.data());
    }

    // Makes the window without mapping it. The visual is checked before any request is sent, so a
    // false result leaves nothing behind on the server and `window` still XCB_NONE.
    bool create() {
        const xcb_visualid_t visual = transparentVisual(*screen);
        if (visual == XCB_NONE) {
            return false;
        }
        const xcb_colormap_t colormap = xcb_generate_id(connection);
        xcb_create_colormap(connection, XCB_COLORMAP_ALLOC_NONE, colormap, screen->root, visual);
        window = xcb_generate_id(connection);
        // Filled by the server with fully transparent pixels: nothing is ever drawn into it.
        const std::array<std::uint32_t, 4> values{0, 0, XCB_EVENT_MASK_BUTTON_PRESS, colormap};
        // The values must follow the order of the mask's bits: back pixel, border pixel, event
        // mask, colormap. Border pixel and colormap are given explicitly because a window whose
        // depth differs from its parent's cannot inherit them; the server would refuse it with a
        // match error.
        xcb_create_window(connection, 32, window, screen->root, 0, 0, screen->width_in_pixels,
                          screen->height_in_pixels, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, visual,
                          XCB_CW_BACK_PIXEL | XCB_CW_BORDER_PIXEL | XCB_CW_EVENT_MASK | XCB_CW_COLORMAP,
                          values.data());
        xcb_free_colormap(connection, colormap);
        setAtoms("_NET_WM_WINDOW_TYPE", {"_NET_WM_WINDOW_TYPE_DESKTOP"});
        setAtoms("_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
        // WM_HINTS: input false, so that no window manager gives it the keyboard.
        const std::array<std::uint32_t, 9> hints{1, 0, 0, 0, 0, 0, 0, 0, 0};
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS,
                            32, hints.size(), hints.data());
        // WM_NORMAL_HINTS: the place and size are the program's own choice.
        std::array<std::uint32_t, 18> size{};
        size[0] = 1 | 2; // USPosition | USSize
        // Items 3 and 4 are width and height; the position in items 1 and 2 stays 0, the top left
        // corner.
        size[3] = screen->width_in_pixels;
        size[4] = screen->height_in_pixels;
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, size.size(), size.data());
        static constexpr char wmClass[] = "sorv\0Sorv";
        // WM_CLASS is two strings, instance then class, each ended by a zero byte. `sizeof` counts
        // the inner zero and the closing one: 4 + 1 + 4 + 1 = 10 bytes.
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8,
                            sizeof(wmClass), wmClass);
        return true;
    }
};

DesktopClickCatcher::DesktopClickCatcher(const std::string& display, QObject* parent)
    : QObject(parent), x11_(std::make_unique<X11>(display)) {
    if (!x11_->isUsable()) {
        x11_.reset();
        return;
    }
    x11_->notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x11_->connection), QSocketNotifier::Read);
    connect(x11_->notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

// Defaulted here, where X11 is a complete type, as the unique_ptr needs to delete it.
DesktopClickCatcher::~DesktopClickCatcher() = default;

std::uint32_t DesktopClickCatcher::window() const {
    return x11_ ? x11_->window : XCB_NONE;
}

void DesktopClickCatcher::cover() {
    if (!x11_ || covering_) {
        return;
    }
    // Creation is tried once: on failure the connection and its notifier go too, and later calls
    // return at the check above.
    if (x11_->window == XCB_NONE && !x11_->create()) {
        x11_.reset();
        return;
    }
    // Window managers drop the state of a hidden window: it is asked again before each map.
    x11_->setAtoms("_NET_WM_STATE", {"_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"});
    xcb_map_window(x11_->connection, x11_->window);
    // xcb only buffers requests; without the flush the map could wait until something else is
    // sent.
    xcb_flush(x11_->connection);
    covering_ = true;
}

void DesktopClickCatcher::uncover() {
    if (!x11_ || !covering_) {
        return;
    }
    // The window is kept, so the next `cover` only has to set its state and map it.
    xcb_unmap_window(x11_->connection, x11_->window);
    xcb_flush(x11_->connection);
    covering_ = false;
}

void DesktopClickCatcher::drain() {
    // Reads until the queue is empty, because one activation of the notifier can stand for several
    // events, and those already read into xcb's queue would not wake it again.
    while (xcb_generic_event_t* event = xcb_poll_for_event(x11_->connection)) {
        bool click = false;
        // The top bit only marks an event sent by another client, so it is masked off before
        // comparing the type.
        if ((event->response_type & 0x7f) == XCB_BUTTON_PRESS) {
            const auto* press = reinterpret_cast<const xcb_button_press_event_t*>(event);
            // The left and right buttons; the wheel's steps and the middle button are no click elsewhere.
            click = press->event == x11_->window && (press->detail == 1 || press->detail == 3);
        }
        std::free(event);
        // Checked for each event, so presses still queued after `uncover` are dropped, even when a
        // slot called it during this loop. The event is freed by now; only the flag is needed.
        if (click && covering_) {
            emit clicked();
        }
    }
}

} // namespace sorv
