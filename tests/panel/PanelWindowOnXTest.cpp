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
#include <optional>

namespace sorv {
namespace {

using test::ChildProcesses;
using test::waitUntil;
using test::XvfbServer;

using Extents = std::array<std::uint32_t, 4>;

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
        ASSERT_TRUE(waitUntil([&] {
            std::ifstream in(log);
            std::string word;
            return static_cast<bool>(in >> word >> window) && word == "window";
        }));
        std::optional<Extents> extents;
        EXPECT_TRUE(waitUntil([&] {
            extents = frameExtents(connection, window);
            return extents == c.expected;
        })) << (extents ? ::testing::PrintToString(*extents) : std::string("none"));
    }
    xcb_disconnect(connection);
}

} // namespace
} // namespace sorv
