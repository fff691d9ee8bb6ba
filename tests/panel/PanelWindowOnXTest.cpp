/*
 * Runs a separate panel program on an Xvfb display and checks, from a second X connection, the
 * properties it leaves on windows. Each case spawns the program with a display, a scale and a log
 * path, then polls the log until it holds the word "window" and a window id. The id leads to the
 * property readers, which return an empty optional until a property of the expected shape exists.
 * One test compares frame extents at two scales; the other has a small window manager nest the
 * window in frames and looks for a zero shadow property on the outermost one.
 */
#include "common/ChildProcesses.h"
#include "common/XvfbServer.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <vector>

namespace sorv {
namespace {

using test::ChildProcesses;
using test::waitUntil;
using test::XvfbServer;

using Extents = std::array<std::uint32_t, 4>;

// Reads four 32-bit values from the window, or nothing if the atom or property can't be fetched. A
// property that isn't set still brings a reply, but with format 0, so the shape check below is
// what tells "not set yet" from a real value.
std::optional<Extents> frameExtents(xcb_connection_t* connection, xcb_window_t window) {
    static constexpr char name[] = "_GTK_FRAME_EXTENTS";
    xcb_intern_atom_reply_t* atom =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr);
    if (atom == nullptr) {
        return std::nullopt;
    }
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4), nullptr);
    std::free(atom);
    std::optional<Extents> extents;
    // The length is in bytes: four values of 4 bytes make the 16 that the copy below takes.
    if (reply != nullptr && reply->format == 32 && xcb_get_property_value_length(reply) == 16) {
        extents.emplace();
        std::memcpy(extents->data(), xcb_get_property_value(reply), 16);
    }
    std::free(reply);
    return extents;
}

// The window manager keeps a window's visible part clear of the panels' reserved edges (Xfce's pushes the
// whole window out of them): told that the margin around the card is the window's own, it lets the card
// meet a panel's edge.
TEST(PanelWindowOnX, TellsTheWindowManagerTheMarginAroundTheCardInScreenPixels) {
    XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server for this test: " << server.failure();
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
    ASSERT_EQ(xcb_connection_has_error(connection), 0);

    struct Case {
        const char* scale;
        Extents expected; // left, right, top, bottom
    };
    // The expected values are device pixels, so they grow with the scale: 12 becomes 24 and 275
    // becomes 550.
    const Case cases[] = {
        {"1", {12, 12, 12, 275}},
        {"2", {24, 24, 24, 550}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scale);
        ChildProcesses children;
        const std::string log = folder.filePath(QString("panel-%1.log").arg(c.scale)).toStdString();
        ASSERT_NE(children.spawn({SORV_PANEL_WINDOW, server.display(), c.scale, log}), 0);
        std::uint32_t window = 0;
        // The log is opened afresh on each try, since the child may not have created or filled it
        // yet; a missing or half-written line fails the extraction and the wait goes on.
        ASSERT_TRUE(waitUntil([&] {
            std::ifstream in(log);
            std::string word;
            return static_cast<bool>(in >> word >> window) && word == "window";
        }));
        // Kept outside the lambda so that a failure can print the last value read.
        std::optional<Extents> extents;
        EXPECT_TRUE(waitUntil([&] {
            extents = frameExtents(connection, window);
            return extents == c.expected;
        })) << (extents ? ::testing::PrintToString(*extents) : std::string("none"));
    }
    xcb_disconnect(connection);
}

// Keeps "not set" apart from a value of 0: an empty optional means no single 32-bit cardinal was
// found.
std::optional<std::uint32_t> compositorShadow(xcb_connection_t* connection, xcb_window_t window) {
    static constexpr char name[] = "_COMPTON_SHADOW";
    const std::unique_ptr<xcb_intern_atom_reply_t, decltype(&std::free)> atom(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, sizeof(name) - 1, name), nullptr),
        &std::free);
    if (!atom) {
        return std::nullopt;
    }
    const std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 1),
                               nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4) {
        return std::nullopt;
    }
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// A window manager of the test's own that frames each window it is asked to map in `depth` nested windows,
// as reparenting window managers do; picom reads a window's wishes from the outermost of them.
class FramingWindowManager {
public:
    FramingWindowManager(xcb_connection_t* connection, int depth) : connection_(connection), depth_(depth) {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        // X lets only one client at a time select this mask on a window, and a second gets an
        // error. The checked request below brings that error back here, so a null error means this
        // connection now receives the map requests of the root's children.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT;
        const std::unique_ptr<xcb_generic_error_t, decltype(&std::free)> error(
            xcb_request_check(connection, xcb_change_window_attributes_checked(connection, root_,
                                                                               XCB_CW_EVENT_MASK, &mask)),
            &std::free);
        managing_ = !error;
    }
    bool isManaging() const { return managing_; }

    // Frames the windows that asked to be mapped since the last call.
    void handleRequests() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            // The top bit marks events sent by another client through SendEvent; masking it off
            // leaves the plain event type.
            if ((event->response_type & 0x7f) == XCB_MAP_REQUEST) {
                frame(reinterpret_cast<xcb_map_request_event_t*>(event)->window);
            }
            std::free(event);
        }
    }
    const std::vector<xcb_window_t>& outermostFrames() const { return outermost_; }

private:
    // Builds the nest from the outside in, then moves the client into the innermost frame. With
    // depth 2 the tree becomes root, A, B, client, and A is the one recorded as outermost. The
    // manager's own map calls aren't redirected back to it, so they take effect directly.
    void frame(xcb_window_t client) {
        std::vector<xcb_window_t> nest;
        xcb_window_t parent = root_;
        for (int level = 0; level < depth_; ++level) {
            const xcb_window_t window = xcb_generate_id(connection_);
            xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, 0, 0, 400, 450, 0,
                              XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
            nest.push_back(window);
            parent = window;
        }
        if (!nest.empty()) {
            xcb_reparent_window(connection_, client, parent, 0, 0);
            outermost_.push_back(nest.front());
        }
        xcb_map_window(connection_, client);
        // Mapped from the inside out, so nothing shows until the outermost frame is mapped, and
        // then the whole nest appears at once.
        for (auto it = nest.rbegin(); it != nest.rend(); ++it) {
            xcb_map_window(connection_, *it);
        }
        // Polling for events doesn't send buffered requests, so without this the frames could stay
        // in the output buffer.
        xcb_flush(connection_);
    }

    // Borrowed: the caller disconnects it, and must keep it open as long as the manager is used.
    xcb_connection_t* connection_;
    int depth_;
    xcb_window_t root_ = XCB_WINDOW_NONE;
    bool managing_ = false;
    std::vector<xcb_window_t> outermost_;
};

// Compositors draw a shadow of a window's whole rectangle unless its outermost window says otherwise; the
// panel draws its own around the card, so it says so on the frame a window manager puts it in, however
// deep, or on itself where nothing frames it.
TEST(PanelWindowOnX, AsksCompositorsForNoShadowOnTheOutermostWindowThatHoldsIt) {
    XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server for this test: " << server.failure();
    }
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const int depth : {0, 1, 2}) {
        SCOPED_TRACE(depth);
        xcb_connection_t* connection = xcb_connect(server.display().c_str(), nullptr);
        ASSERT_EQ(xcb_connection_has_error(connection), 0);
        {
            // Stays empty at depth 0, where the panel's window remains a direct child of the root
            // and is its own outermost window.
            std::optional<FramingWindowManager> manager;
            if (depth > 0) {
                manager.emplace(connection, depth);
                ASSERT_TRUE(manager->isManaging());
            }
            ChildProcesses children;
            const std::string log = folder.filePath(QString("shadow-%1.log").arg(depth)).toStdString();
            ASSERT_NE(children.spawn({SORV_PANEL_WINDOW, server.display(), "1", log}), 0);
            std::uint32_t window = 0;
            ASSERT_TRUE(waitUntil([&] {
                // A redirected window stays unmapped until the manager maps it, so requests are
                // served while waiting for the log.
                if (manager) {
                    manager->handleRequests();
                }
                std::ifstream in(log);
                std::string word;
                return static_cast<bool>(in >> word >> window) && word == "window";
            }));
            // Gives no window until the manager has framed one, and afterwards the latest frame,
            // as framing may happen only after the id is logged.
            const auto outermost = [&]() -> xcb_window_t {
                if (!manager) {
                    return window;
                }
                manager->handleRequests();
                return manager->outermostFrames().empty() ? xcb_window_t{XCB_WINDOW_NONE}
                                                          : manager->outermostFrames().back();
            };
            EXPECT_TRUE(waitUntil([&] {
                const xcb_window_t target = outermost();
                // An empty optional never equals 0, so a missing property keeps the wait going;
                // only an explicit zero ends it.
                return target != XCB_WINDOW_NONE && compositorShadow(connection, target) == 0u;
            }));
            // The panel's own window must carry the zero too, even when framed. This is read once,
            // without waiting.
            EXPECT_EQ(compositorShadow(connection, window), 0u);
        }
        // Ending the connection hands the root's redirection on to the next case.
        xcb_disconnect(connection);
    }
}

} // namespace
} // namespace sorv
