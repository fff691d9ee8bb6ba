#include "common/ChildProcesses.h"
#include "common/EnvironmentOverride.h"
#include "common/HttpTestServer.h"
#include "common/PrivateBus.h"
#include "common/StatusNotifierWatcher.h"

#include "app/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace sorv {
namespace {

// Where the program's panel opened, from its log: the frame, and whether above the icon.
struct Opening {
    QRect frame;
    bool above = false;
};

std::optional<Opening> firstOpening(const std::string& log) {
    std::ifstream in(log);
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        std::string side;
        if (words >> word >> x >> y >> width >> height >> side && word == "opened") {
            return Opening{QRect(x, y, width, height), side == "above"};
        }
    }
    return std::nullopt;
}

// The whole program on a 1280 x 800 screen with its icon at the bottom right, on a session bus where a tray
// host clicks the icon and says where. Under a compositor that scales X11 applications itself, Qt sees the
// screen at a ratio of 1 while KDE Plasma reports the click in device pixels, twice the icon's place.
TEST(ActivatedDelegate, AClickReportedInDevicePixelsOpensTheCardAtTheIconOnTheBottomEdge) {
    if (!test::PrivateBus::isInstalled()) {
        GTEST_SKIP() << "dbus-daemon is not installed";
    }
    QTemporaryDir home;
    test::HttpTestServer server;
    server.serve("/ingest", {});
    test::EnvironmentOverride environment;
    environment.set("HOME", home.path());
    environment.set("XDG_CONFIG_HOME", home.path() + "/config");
    environment.set("XDG_DATA_HOME", home.path() + "/data");
    environment.set("SORV_ANALYTICS_TOKEN", QStringLiteral("phc_activate_test"));
    environment.set("SORV_ANALYTICS_HOST", QString::fromStdString(server.origin()));

    test::PrivateBus bus;
    ASSERT_TRUE(bus.start());
    QDBusConnection host = bus.connect("activate-test-host");
    test::StatusNotifierWatcher watcher(host);
    ASSERT_TRUE(watcher.start());

    const struct {
        const char* name;
        // The screen's device pixel ratio as Qt sees it.
        double scale;
        QPoint reported;
        // The card's bottom and right edges.
        int bottom;
        int right;
    } rounds[] = {
        // The icon at (1270, 790): the card's bottom edge on the icon's top, its right edge 2 inside the
        // screen's.
        {"twice the icon's place", 1, QPoint(2540, 1580), 790, 1278},
        // Where Qt knows the screen's scale, that brings the click back, not a halving.
        {"the screen's own scale", 1.5, QPoint(1905, 1185), 790, 1278},
        // No division lands it on the screen: its bottom right corner.
        {"far off the screen", 1, QPoint(6000, 4000), 799, 1278},
    };
    int round = 0;
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        const QString screens = home.filePath(QString("screens-%1.json").arg(round));
        std::ofstream(screens.toStdString())
            << R"({"screens": [{"name": "screen", "x": 0, "y": 0, "width": 1280, "height": 800, "dpr": )"
            << r.scale << "}]}\n";
        const std::string log = home.filePath(QString("activated-%1.log").arg(round)).toStdString();
        ++round;

        test::ChildProcesses children;
        ASSERT_NE(children.spawn(
                      {SORV_ACTIVATED_DELEGATE, screens.toStdString(), bus.address().toStdString(), log}),
                  0);
        ASSERT_TRUE(
            test::waitUntil([&] { return watcher.items().size() == static_cast<std::size_t>(round); }));
        QDBusMessage activate = QDBusMessage::createMethodCall(
            watcher.items().back(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Activate"));
        activate << r.reported.x() << r.reported.y();
        const QDBusMessage reply = host.call(activate, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

        std::optional<Opening> opening;
        ASSERT_TRUE(test::waitUntil([&] { return (opening = firstOpening(log)).has_value(); }));
        EXPECT_TRUE(opening->above);
        EXPECT_EQ(opening->frame.bottom() + 1 - 12, r.bottom);
        EXPECT_EQ(opening->frame.right() + 1 - 12, r.right);
    }
}

} // namespace
} // namespace sorv
