/*
 * Checks the two ways a tray is noticed: by an owner of the watcher's name on the message bus, and
 * by an owner of the tray selection on an X server, whose published colours also give the
 * foreground. Tests of one way switch the other off, with no display or with a bus address that
 * leads nowhere, so that presence can come from a single source. The changes arrive through the
 * event loop and are awaited with qWaitFor. Reading the colour list is tested by itself as a
 * table.
 */
#include "app/TrayHost.h"

#include "panel/XConnection.h"

#include "common/PrivateBus.h"
#include "common/XvfbServer.h"

#include <gtest/gtest.h>

#include <memory>

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace sorv {
namespace {

// A message bus of our own standing in for the session bus, on which a tray host comes and goes.
class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(bus_.start());
    }

    QDBusConnection connect(const char* name) { return bus_.connect(QString::fromLatin1(name)); }

    test::PrivateBus bus_;
};

TEST_F(TrayHostTest, ReportsEachArrivalAndDepartureOfAStatusNotifierHost) {
    QDBusConnection trayBus = connect("tray-test-host");
    ASSERT_TRUE(trayBus.isConnected());
    TrayHost host(connect("tray-test-sorv"), std::nullopt);
    QSignalSpy changes(&host, &TrayHost::presenceChanged);
    EXPECT_FALSE(host.isPresent());

    const QString name = QString::fromLatin1(TrayHost::watcherName);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(trayBus.registerService(name));
        // Counting from round 0, an arrival makes 1 and then 3 changes, a departure 2 and then 4,
        // so a report given twice fails the test.
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2 * round + 1; }));
        EXPECT_TRUE(changes.last().at(0).toBool());
        EXPECT_TRUE(host.isPresent());

        ASSERT_TRUE(trayBus.unregisterService(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2 * round + 2; }));
        EXPECT_FALSE(changes.last().at(0).toBool());
        EXPECT_FALSE(host.isPresent());
    }
}

// The state found at the start is no change: only later ones are reported.
TEST_F(TrayHostTest, AHostPresentAtTheStartIsNoChange) {
    QDBusConnection trayBus = connect("tray-test-host");
    ASSERT_TRUE(trayBus.registerService(QString::fromLatin1(TrayHost::watcherName)));
    TrayHost host(connect("tray-test-sorv"), std::nullopt);
    QSignalSpy changes(&host, &TrayHost::presenceChanged);
    EXPECT_TRUE(host.isPresent());

    trayBus.unregisterService(QString::fromLatin1(TrayHost::watcherName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }));
    // A belated report of the host found at the start would make this two.
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.first().at(0).toBool());
}

TEST(TrayHost, WithoutABusOrADisplayNoTrayIsThere) {
    TrayHost host(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                QStringLiteral("tray-test-none")),
                  std::nullopt);
    EXPECT_FALSE(host.isPresent());
    // Qt keeps a connection under its name until it is told to drop it, and connectToBus with a
    // name in use would return the old one.
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-none"));
}

TEST(TrayHost, ReadsTheForegroundFromTheTraysColours) {
    struct Case {
        std::vector<std::uint32_t> colors;
        std::optional<QColor> expected;
    };
    // Channels are 16 bits wide, and the first three values are the foreground: 0xDADA matches
    // 0xDA, which QColor widens the same way. Three values suffice and the rest is ignored, fewer
    // give no colour, and 0x1FFFF, too large for a channel, still has to come out as full red.
    const Case cases[] = {
        {{0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0, 0, 0xFFFF, 0x8000, 0, 0, 0xFFFF, 0}, QColor(Qt::white)},
        {{0x3C3C, 0x3C3C, 0x3C3C, 0, 0, 0, 0, 0, 0, 0, 0, 0}, QColor(0x3C, 0x3C, 0x3C)},
        {{0xDADA, 0xDCDC, 0xE0E0}, QColor(0xDA, 0xDC, 0xE0)},
        {{0x1FFFF, 0, 0}, QColor(Qt::red)},
        {{0xFFFF, 0xFFFF}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(TrayHost::foregroundOf(c.colors), c.expected) << ::testing::PrintToString(c.colors);
    }
}

// A tray of the test's own on its own X server: a window that owns the tray selection and publishes
// its colours, as Xfce's and GNOME's XEmbed trays do.
class X11TrayColours : public ::testing::Test {
protected:
    void SetUp() override {
        if (!server_.isRunning()) {
            GTEST_SKIP() << "no X server for this test: " << server_.failure();
        }
        x_ = std::make_unique<XConnection>(server_.display());
        ASSERT_TRUE(x_->isUsable());
        connection_ = x_->get();
        screen_ = x_->screen();
        // The selection carries the screen's number at its end, here screen 0.
        selection_ = atom("_NET_SYSTEM_TRAY_S0");
        colors_ = atom("_NET_SYSTEM_TRAY_COLORS");
    }

    xcb_atom_t atom(const char* name) const { return x_->atom(name); }

    // Takes the selection and announces it, as a tray that starts does.
    xcb_window_t startTray() {
        const xcb_window_t tray = xcb_generate_id(connection_);
        // The window is never mapped; it exists to own the selection and to carry the colours. An
        // input-only window must have depth 0, which is what XCB_COPY_FROM_PARENT passes.
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, tray, screen_->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        // Ownership comes before the announcement, so that a client that hears of the new tray and
        // asks for the owner finds this window.
        xcb_set_selection_owner(connection_, tray, selection_, XCB_CURRENT_TIME);
        xcb_client_message_event_t announce{};
        announce.response_type = XCB_CLIENT_MESSAGE;
        announce.format = 32;
        announce.window = screen_->root;
        announce.type = atom("MANAGER");
        announce.data.data32[0] = XCB_CURRENT_TIME;
        announce.data.data32[1] = selection_;
        announce.data.data32[2] = tray;
        // The event goes to the clients that selected structure events on the root window. Its
        // data name the time, the selection and the new owner, in that order.
        xcb_send_event(connection_, 0, screen_->root, XCB_EVENT_MASK_STRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&announce));
        xcb_flush(connection_);
        return tray;
    }

    void publish(xcb_window_t tray, const QColor& foreground) {
        // rgba64 gives 16-bit channels, as the property holds them: 0xDA becomes 0xDADA. Three
        // fixed colours follow the foreground to fill the twelve values.
        const auto c = foreground.rgba64();
        const std::uint32_t colors[12] = {c.red(), c.green(), c.blue(), 0xFFFF, 0,      0,
                                          0xFFFF,  0x8000,    0,        0,      0xFFFF, 0};
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, tray, colors_, XCB_ATOM_CARDINAL, 32, 12,
                            colors);
        // xcb buffers requests; without the flush the change could stay in this process while the
        // test waits for it.
        xcb_flush(connection_);
    }

    // A round trip: the server has handled everything sent before it.
    void sync() {
        // The reply is allocated with malloc and belongs to the caller; freeing a null reply after
        // a failure does no harm.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    static QDBusConnection noBus() {
        return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                             QStringLiteral("tray-test-no-bus"));
    }

    // Declared before x_, so that the connection is closed before the server goes.
    test::XvfbServer server_;
    std::unique_ptr<XConnection> x_;
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    xcb_atom_t selection_ = XCB_NONE;
    xcb_atom_t colors_ = XCB_NONE;
};

TEST_F(X11TrayColours, FollowsTheColoursATrayPublishesChangesAndTakesAway) {
    TrayHost host(noBus(), server_.display());
    QSignalSpy changes(&host, &TrayHost::foregroundChanged);
    // Asked before any tray has started, so neither the dead bus nor the empty X server may count
    // as one.
    EXPECT_FALSE(host.isPresent());
    EXPECT_FALSE(host.foregroundColor());

    const xcb_window_t tray = startTray();
    const QColor light(0xDA, 0xDC, 0xE0);
    publish(tray, light);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.foregroundColor() == light; }));
    EXPECT_TRUE(host.isPresent());

    const QColor dark(0x20, 0x20, 0x20);
    publish(tray, dark);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.foregroundColor() == dark; }));

    // Takes the colours away while the window still owns the selection, so the foreground goes but
    // the presence stays.
    xcb_delete_property(connection_, tray, colors_);
    xcb_flush(connection_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.foregroundColor(); }));
    EXPECT_TRUE(host.isPresent()) << "a tray without colours is still a tray";

    publish(tray, light);
    ASSERT_TRUE(QTest::qWaitFor([&] { return host.foregroundColor() == light; }));
    // The X server drops a selection's owner when its window is destroyed, so this ends the tray
    // without a further request.
    xcb_destroy_window(connection_, tray);
    xcb_flush(connection_);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !host.isPresent(); }));
    EXPECT_FALSE(host.foregroundColor());
    // Light, dark, none, light again, and none when the tray goes.
    EXPECT_EQ(changes.size(), 5);
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-no-bus"));
}

TEST_F(X11TrayColours, ATrayThereAtTheStartGivesItsColoursAtOnce) {
    const xcb_window_t tray = startTray();
    publish(tray, QColor(Qt::white));
    // The host reads over a connection of its own, and the server promises no order between two
    // connections. Nothing is awaited after the constructor, so the selection and the colours must
    // be in place before it runs; a flush alone would not ensure that.
    sync();
    const TrayHost host(noBus(), server_.display());
    EXPECT_TRUE(host.isPresent());
    EXPECT_EQ(host.foregroundColor(), QColor(Qt::white));
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-no-bus"));
}

} // namespace
} // namespace sorv
