#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "analytics/AnalyticsClient.h"
#include "app/TerminationSignals.h"
#include "panel/KeyablePanel.h"
#include "platform/UserDefaults.h"

#include "analytics/IngestedEvents.h"
#include "common/PrivateBus.h"
#include "common/StatusNotifierWatcher.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QCursor>
#include <QDBusMessage>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QSystemTrayIcon>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <pthread.h>

#include <csignal>

namespace sorv {
namespace {

using Json = nlohmann::json;

// Events of this test only: the shared client may still carry those of an earlier test in this process.
std::vector<Json> named(const std::vector<Json>& events, const std::string& name) {
    std::vector<Json> out;
    for (const Json& event : events) {
        if (event["event"] == name && event["properties"].value("test_case", "") == "app_delegate") {
            out.push_back(event);
        }
    }
    return out;
}

// The whole program's start and its end by two termination signals at once, in a home folder of
// its own, reporting to a loopback host.
TEST(AppDelegate, LaunchReportsThenTwoSignalsEndTheRunOnce) {
    QTemporaryDir home;
    const QString config = home.path() + "/config";
    qputenv("XDG_CONFIG_HOME", config.toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
    test::HttpTestServer server;
    test::acceptBatches(server);
    qputenv("SORV_ANALYTICS_TOKEN", "phc_delegate_test");
    qputenv("SORV_ANALYTICS_HOST", QByteArray::fromStdString(server.origin()));
    {
        platform::UserDefaults stored;
        stored.setInteger("sorv.popover.openCount", 7);
        stored.setDouble(ProcessMonitor::visibilityThresholdKey, 42.9);
        stored.setDouble(ProcessMonitor::memoryThresholdKey, 65.5);
        stored.sync();
    }

    AnalyticsClient::shared().registerSuperProperties({{"test_case", std::string("app_delegate")}});

    // The session bus, where a StatusNotifier host will turn up late.
    test::PrivateBus bus;
    ASSERT_TRUE(test::PrivateBus::isInstalled() && bus.start());
    QDBusConnection host = bus.connect("delegate-test-host");

    TerminationSignals::block();
    int status = -1;
    {
        AppDelegate delegate(bus.connect("delegate-test-sorv"));
        delegate.applicationDidFinishLaunching();
        EXPECT_TRUE(QFileInfo::exists(config + "/autostart/sorv.desktop"));
        QSystemTrayIcon* statusItem = delegate.statusItem();
        ASSERT_NE(statusItem, nullptr);
        EXPECT_EQ(statusItem->toolTip(), "Sorv");
        EXPECT_FALSE(statusItem->icon().isNull());
        PopoverPanelController* panel = delegate.panelController();
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->state().openCount(), 7);
        emit statusItem->activated(QSystemTrayIcon::Context); // only a plain click counts
        EXPECT_FALSE(panel->isOpen());
        // This tray gives no icon frame: the pointer at the click, in the screen's lower half, anchors the
        // card's bottom edge and its right edge.
        const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
        ASSERT_GE(area.width(), 800);
        const QPoint click(area.x() + 700, area.bottom() - 10);
        QCursor::setPos(click);
        emit statusItem->activated(QSystemTrayIcon::Trigger);
        EXPECT_TRUE(panel->isOpen());
        EXPECT_TRUE(panel->isAboveIcon());
        const QRect frame = panel->panel()->geometry();
        EXPECT_EQ(frame.bottom() + 1 - 12, click.y());
        EXPECT_EQ(frame.right() + 1 - 12, click.x() + 1 + 34);
        EXPECT_FALSE(delegate.applicationShouldHandleReopen()); // already open: stays open
        EXPECT_TRUE(panel->isOpen());
        emit statusItem->activated(QSystemTrayIcon::Trigger);
        EXPECT_FALSE(panel->isOpen());
        // A second launch is no click: nothing says where the icon is, so the card opens at the top right.
        EXPECT_FALSE(delegate.applicationShouldHandleReopen());
        EXPECT_TRUE(panel->isOpen());
        EXPECT_FALSE(panel->isAboveIcon());
        EXPECT_EQ(panel->panel()->geometry().right() + 1 - 12, area.right() + 1 - 8);
        EXPECT_EQ(panel->panel()->y() + 12, area.y() + 4);
        EXPECT_EQ(platform::UserDefaults().integerValue("sorv.popover.openCount"), 9);
        // A double click on an XEmbed icon arrives as a click and a double click: two toggles.
        emit statusItem->activated(QSystemTrayIcon::Trigger);
        EXPECT_FALSE(panel->isOpen());
        emit statusItem->activated(QSystemTrayIcon::Trigger);
        EXPECT_TRUE(panel->isOpen());
        emit statusItem->activated(QSystemTrayIcon::DoubleClick);
        EXPECT_FALSE(panel->isOpen());

        // A StatusNotifier host starts: Sorv's own item takes the icon's place, and its click carries where
        // it happened, the top bar's icon here, which the card's top edge and right edge follow.
        test::StatusNotifierWatcher watcher(host);
        ASSERT_TRUE(watcher.start());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !watcher.items().empty(); }));
        EXPECT_EQ(delegate.statusItem(), nullptr); // one icon, not two
        StatusNotifierItem* item = delegate.statusNotifierItem();
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->iconPixmaps().size(), 4);
        QCursor::setPos(area.x() + 10, area.bottom() - 10); // a stale pointer, far from the icon
        const QPoint iconClick(area.x() + 600, area.y() + 3);
        QDBusMessage activate = QDBusMessage::createMethodCall(
            item->serviceName(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Activate"));
        activate << iconClick.x() << iconClick.y();
        EXPECT_EQ(host.call(activate, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        EXPECT_TRUE(panel->isOpen());
        EXPECT_FALSE(panel->isAboveIcon());
        EXPECT_EQ(panel->panel()->y() + 12, iconClick.y() + 1);
        EXPECT_EQ(panel->panel()->geometry().right() + 1 - 12, iconClick.x() + 1 + 34);
        EXPECT_EQ(host.call(activate, QDBus::BlockWithGui).type(), QDBusMessage::ReplyMessage);
        EXPECT_FALSE(panel->isOpen());
        // The host goes: the tray icon is back for an XEmbed tray.
        watcher.stop();
        ASSERT_TRUE(QTest::qWaitFor([&] { return delegate.statusItem() != nullptr; }));

        // Both arrive before the main loop runs, so they are read together.
        ASSERT_EQ(::pthread_kill(::pthread_self(), SIGTERM), 0);
        ASSERT_EQ(::pthread_kill(::pthread_self(), SIGINT), 0);
        QTimer::singleShot(20'000, [] { QCoreApplication::exit(1); });
        status = QCoreApplication::exec();
        delegate.applicationWillTerminate(); // after a signal it adds nothing

        AnalyticsClient::shared().capture("test_mark");
        AnalyticsClient::shared().flush();
        ASSERT_TRUE(test::waitForAcceptedEvent(server, "test_mark"));
    }
    const AnalyticsProperties afterwards = Analytics::heartbeatInfo();

    for (const char* name :
         {"SORV_ANALYTICS_TOKEN", "SORV_ANALYTICS_HOST", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        qunsetenv(name);
    }
    EXPECT_EQ(status, 0);
    const std::vector<Json> events = test::acceptedEvents(server);
    ASSERT_EQ(named(events, "app_launched").size(), 1u);
    EXPECT_EQ(named(events, "app_launched")[0]["properties"]["login_item_status"], "not_registered");
    const std::vector<Json> heartbeats = named(events, "heartbeat");
    ASSERT_EQ(heartbeats.size(), 1u);
    const Json& beat = heartbeats[0]["properties"];
    EXPECT_EQ(beat["popover_opens_total"], 7);
    EXPECT_EQ(beat["cpu_threshold"], 42);
    EXPECT_EQ(beat["ram_threshold"], 65);
    EXPECT_EQ(beat["paused_count"], 0);
    EXPECT_EQ(named(events, "app_quit").size(), 1u);
    const std::vector<Json> clicks = named(events, "menu_bar_icon_clicked");
    ASSERT_EQ(clicks.size(), 7u); // the reopen requests are no clicks; a double click is two
    for (const Json& click : clicks) {
        EXPECT_EQ(click["properties"]["zone"], "quiet");
        EXPECT_EQ(click["properties"]["rows_shown"], 0);
    }
    EXPECT_TRUE(named(events, "zone_entered").empty());
    EXPECT_TRUE(named(events, "alert_cleared").empty());
    EXPECT_TRUE(afterwards.empty()); // the provider no longer reaches the delegate
}

} // namespace
} // namespace sorv
