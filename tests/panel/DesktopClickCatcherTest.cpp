/*
 * Runs DesktopClickCatcher against an X server that the test starts for itself, and skips the test
 * where none will run. Observer reads the window back over a second connection, so the checks rest
 * on what the server holds and not on what the catcher believes. Clicks are pressed through the
 * server and counted by a signal spy. The last test names a display that cannot be reached.
 */
#include "panel/DesktopClickCatcher.h"

#include "panel/XConnection.h"

#include "common/ChildProcesses.h"
#include "common/XvfbServer.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorv {
namespace {

using test::waitUntil;
using test::XvfbServer;

// What another client of the server reads of the window.
class Observer {
public:
    // x_ must stay declared before connection_: members are initialised in that order, and
    // connection_ is taken from x_. Observer itself does not close it.
    explicit Observer(const std::string& display) : x_(display), connection_(x_.get()) {}

    bool isViewable(xcb_window_t window) const {
        // Each query here sends a request and waits for its reply, which the caller must free. A
        // failed request gives null, which free() accepts, so a window that no longer exists
        // counts as not viewable.
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool viewable = reply != nullptr && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return viewable;
    }

    // The window's place and size, and the root's size.
    std::vector<int> geometry(xcb_window_t window) const {
        xcb_get_geometry_reply_t* reply =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        std::vector<int> values;
        if (reply != nullptr) {
            // The depth comes last. Without a reply the list stays empty and cannot equal the
            // expected five values.
            values = {reply->x, reply->y, reply->width, reply->height, reply->depth};
        }
        std::free(reply);
        return values;
    }
    std::vector<int> rootSize() const {
        return {x_.screen()->width_in_pixels, x_.screen()->height_in_pixels};
    }

    std::vector<std::string> atoms(xcb_window_t window, const char* property) const {
        // The length of 16 counts units of 32 bits, so at most 16 atoms are read.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, atom(property), XCB_ATOM_ATOM, 0, 16),
            nullptr);
        std::vector<std::string> names;
        if (reply != nullptr && reply->format == 32) {
            const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            // The value's length is in bytes: 8 bytes are two atoms.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i) {
                xcb_get_atom_name_reply_t* name =
                    xcb_get_atom_name_reply(connection_, xcb_get_atom_name(connection_, values[i]), nullptr);
                if (name != nullptr) {
                    // The name in the reply is not null-terminated, so its length must be passed
                    // along.
                    names.emplace_back(xcb_get_atom_name_name(name), xcb_get_atom_name_name_length(name));
                }
                std::free(name);
            }
        }
        std::free(reply);
        return names;
    }

    // WM_HINTS' input field where its flag is set; nothing otherwise.
    std::optional<bool> acceptsInput(xcb_window_t window) const {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection_, xcb_get_property(connection_, 0, window, XCB_ATOM_WM_HINTS, XCB_ATOM_WM_HINTS, 0, 9),
            nullptr);
        std::optional<bool> input;
        // The flags and the input field are the first two 32-bit values, so 8 bytes are the least
        // that can be read here.
        if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) >= 8) {
            const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            // Bit 0 of the flags says that the input field is set; without it values[1] means
            // nothing.
            if ((values[0] & 1U) != 0) {
                input = values[1] != 0;
            }
        }
        std::free(reply);
        return input;
    }

private:
    xcb_atom_t atom(const char* name) const { return x_.atom(name); }

    XConnection x_;
    xcb_connection_t* connection_;
};

bool contains(const std::vector<std::string>& names, const char* name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// GNOME Shell's desktop is no window: only a window of the desktop's kind under every other one sees a click
// on it. It must be transparent, kept out of task lists and never given the keyboard.
TEST(DesktopClickCatcher, CoversTheScreenAsATransparentDesktopWindowThatTakesNoKeys) {
    XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server for this test: " << server.failure();
    }
    DesktopClickCatcher catcher(server.display());
    EXPECT_EQ(catcher.window(), 0U);

    catcher.cover();
    ASSERT_TRUE(catcher.isCovering());
    const Observer observer(server.display());
    const xcb_window_t window = catcher.window();
    ASSERT_NE(window, 0U);
    // Observer has a connection of its own, so its question can reach the server before the
    // catcher's requests have been handled; hence the polling.
    EXPECT_TRUE(waitUntil([&] { return observer.isViewable(window); }));
    const std::vector<int> root = observer.rootSize();
    // A depth of 32 leaves room for an alpha channel, which a transparent window needs.
    EXPECT_EQ(observer.geometry(window), (std::vector<int>{0, 0, root[0], root[1], 32}));
    EXPECT_EQ(observer.atoms(window, "_NET_WM_WINDOW_TYPE"),
              (std::vector<std::string>{"_NET_WM_WINDOW_TYPE_DESKTOP"}));
    const std::vector<std::string> state = observer.atoms(window, "_NET_WM_STATE");
    EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_TASKBAR"));
    EXPECT_TRUE(contains(state, "_NET_WM_STATE_SKIP_PAGER"));
    // Compares an optional with false, so a missing hint fails as well: the window has to refuse
    // the keyboard explicitly.
    EXPECT_EQ(observer.acceptsInput(window), false);

    catcher.uncover();
    EXPECT_FALSE(catcher.isCovering());
    // Asks about the id kept from before uncover(). Unmapped or destroyed, the window passes
    // either way.
    EXPECT_TRUE(waitUntil([&] { return !observer.isViewable(window); }));
}

TEST(DesktopClickCatcher, ReportsLeftAndRightClicksOnly) {
    XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server for this test: " << server.failure();
    }
    DesktopClickCatcher catcher(server.display());
    QSignalSpy clicks(&catcher, &DesktopClickCatcher::clicked);
    catcher.cover();
    const xcb_window_t window = catcher.window();

    // Each left click is the mark up to which the presses before it have been read.
    struct Case {
        const char* name;
        std::uint8_t button;
        int reported;
    };
    // X numbers the buttons 1 left, 2 middle and 3 right, and sends the wheel as presses of 4 and
    // 5.
    for (const Case& c : {Case{"left", 1, 1}, Case{"right", 3, 1}, Case{"middle", 2, 0},
                          Case{"wheel up", 4, 0}, Case{"wheel down", 5, 0}}) {
        SCOPED_TRACE(c.name);
        clicks.clear();
        server.pressButton(window, c.button);
        server.pressButton(window, 1);
        ASSERT_TRUE(waitUntil([&] { return clicks.count() >= 1 + c.reported; }));
        // For the middle button one click is awaited, the mark's. Had the middle press been
        // reported it would have come first and made the count 2. Without the mark, a count of 0
        // could just mean that nothing had been read yet.
        EXPECT_EQ(clicks.count(), 1 + c.reported);
    }
}

// A failed connection must leave cover() without effect, and the window at 0 as it is before any
// cover().
TEST(DesktopClickCatcher, WithoutAServerCoversNothing) {
    DesktopClickCatcher catcher("/nonexistent/socket:0");
    catcher.cover();
    EXPECT_FALSE(catcher.isCovering());
    EXPECT_EQ(catcher.window(), 0U);
}

} // namespace
} // namespace sorv
