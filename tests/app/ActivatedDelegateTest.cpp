#include "common/ChildProcesses.h"
#include "common/EnvironmentOverride.h"
#include "common/FakeKWin.h"
#include "common/HttpTestServer.h"
#include "common/PrivateBus.h"
#include "common/StatusNotifierWatcher.h"
#include "common/WaylandTestDisplay.h"

#include "app/StatusNotifierItem.h"

#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QRect>
#include <QTemporaryDir>

#include <csignal>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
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

// The real delegate on a 1280 x 800 screen, on a session bus where a tray host clicks the icon and says
// where; each click starts a delegate of its own.
class ActivatedDelegate : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        server_.serve("/ingest", {});
        environment_.set("HOME", home_.path());
        environment_.set("XDG_CONFIG_HOME", home_.path() + "/config");
        environment_.set("XDG_CONFIG_DIRS", home_.path() + "/system-config");
        environment_.set("XDG_DATA_HOME", home_.path() + "/data");
        environment_.set("SORV_ANALYTICS_TOKEN", QStringLiteral("phc_activate_test"));
        environment_.set("SORV_ANALYTICS_HOST", QString::fromStdString(server_.origin()));
        environment_.set("XDG_CURRENT_DESKTOP", std::nullopt);
        environment_.set("WAYLAND_DISPLAY", std::nullopt);
        QDir(home_.path()).mkpath("config");
        ASSERT_TRUE(bus_.start());
        host_ = bus_.connect("activate-test-host");
        watcher_ = std::make_unique<test::StatusNotifierWatcher>(host_);
        ASSERT_TRUE(watcher_->start());
    }

    // Where a delegate on screens Qt scales by `scale` (one 1280 x 800 screen unless given, the first one
    // primary) opens the panel when the host reports a click at `reported`; `ready`, where given, must hold
    // before the click.
    std::optional<Opening>
    openingAfterClickAt(double scale, QPoint reported, const std::function<bool()>& ready = {},
                        const std::vector<QRect>& screenRects = {QRect(0, 0, 1280, 800)}) {
        const int round = rounds_++;
        const QString screens = home_.filePath(QString("screens-%1.json").arg(round));
        {
            std::ofstream out(screens.toStdString());
            out << R"({"screens": [)";
            for (std::size_t i = 0; i < screenRects.size(); ++i) {
                const QRect& r = screenRects[i];
                out << (i > 0 ? ", " : "") << R"({"name": "screen-)" << i << R"(", "x": )" << r.x()
                    << R"(, "y": )" << r.y() << R"(, "width": )" << r.width() << R"(, "height": )"
                    << r.height() << R"(, "dpr": )" << scale << "}";
            }
            out << "]}\n";
        }
        const std::string log = home_.filePath(QString("activated-%1.log").arg(round)).toStdString();

        test::ChildProcesses children;
        const pid_t delegate = children.spawn(
            {SORV_ACTIVATED_DELEGATE, screens.toStdString(), bus_.address().toStdString(), log});
        EXPECT_NE(delegate, 0);
        if (!test::waitUntil([&] { return watcher_->items().size() == static_cast<std::size_t>(rounds_); }) ||
            (ready && !test::waitUntil(ready))) {
            ADD_FAILURE() << "the delegate did not get ready";
            return std::nullopt;
        }
        QDBusMessage activate = QDBusMessage::createMethodCall(
            watcher_->items().back(), QString::fromLatin1(StatusNotifierItem::itemPath),
            QString::fromLatin1(StatusNotifierItem::itemInterface), QStringLiteral("Activate"));
        activate << reported.x() << reported.y();
        const QDBusMessage reply = host_.call(activate, QDBus::BlockWithGui);
        EXPECT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();

        std::optional<Opening> opening;
        EXPECT_TRUE(test::waitUntil([&] { return (opening = firstOpening(log)).has_value(); }));
        // Ended as Sorv is, and waited for: a delegate killed while it saves its settings would leave
        // QSettings' lock file empty, which the next round's delegate waits 30 s to count as stale.
        ::kill(delegate, SIGTERM);
        EXPECT_TRUE(children.waitForExit(delegate));
        return opening;
    }

    QTemporaryDir home_;
    test::HttpTestServer server_;
    test::EnvironmentOverride environment_;
    test::PrivateBus bus_;
    QDBusConnection host_{QString()};
    std::unique_ptr<test::StatusNotifierWatcher> watcher_;
    int rounds_ = 0;
};

// The icon at the bottom right; the host's desktop unknown. Under a compositor that scales X11 applications
// itself, Qt sees the screen at a ratio of 1 while KDE Plasma reports the click in device pixels, twice the
// icon's place.
TEST_F(ActivatedDelegate, AClickReportedInDevicePixelsOpensTheCardAtTheIconOnTheBottomEdge) {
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
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        const std::optional<Opening> opening = openingAfterClickAt(r.scale, r.reported);
        ASSERT_TRUE(opening.has_value());
        EXPECT_TRUE(opening->above);
        EXPECT_EQ(opening->frame.bottom() + 1 - 12, r.bottom);
        EXPECT_EQ(opening->frame.right() + 1 - 12, r.right);
    }
}

// KDE Plasma's tray reports the click in its own device pixels even where that lands on the screen: an icon
// at the left of a top panel at (384, 22) comes as (768, 44) at 200 %. The factor comes from the session:
// Qt's scale, or the compositor's outputs, which a Wayland compositor of the test's own describes.
TEST_F(ActivatedDelegate, APlasmaClickOnTheScreenOpensTheCardAtTheIcon) {
    test::WaylandTestDisplay compositor;
    ASSERT_TRUE(compositor.start());
    const struct {
        const char* name;
        const char* desktop;
        double qtScale;
        // The compositor's mode for its 1280 x 800 logical screen; none: not a Wayland session.
        std::optional<QSize> mode;
        // Plasma's setting for X11 applications in a Wayland session, where the user set it.
        std::optional<const char*> clientsScale;
        QPoint icon;
        QPoint reported;
    } rounds[] = {
        {"an X11 session, Qt's scale 2", "KDE", 2, std::nullopt, std::nullopt, QPoint(384, 22),
         QPoint(768, 44)},
        {"XWayland at 1, the compositor at 200 %", "KDE", 1, QSize(2560, 1600), std::nullopt, QPoint(384, 22),
         QPoint(768, 44)},
        {"XWayland at 1, the compositor at 150 %", "KDE", 1, QSize(1920, 1200), std::nullopt,
         QPoint(1064, 22), QPoint(1596, 33)},
        {"X11 applications scaled by the system", "KDE", 1, QSize(2560, 1600), "false", QPoint(384, 22),
         QPoint(384, 22)},
        {"another desktop's tray counts Qt's points", "GNOME", 2, QSize(2560, 1600), std::nullopt,
         QPoint(384, 22), QPoint(384, 22)},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        environment_.set("XDG_CURRENT_DESKTOP", QString::fromLatin1(r.desktop));
        environment_.set("WAYLAND_DISPLAY", r.mode ? std::optional(compositor.socketPath()) : std::nullopt);
        const QString kdeglobals = home_.filePath("config/kdeglobals");
        QFile::remove(kdeglobals);
        if (r.clientsScale) {
            std::ofstream(kdeglobals.toStdString())
                << "[KScreen]\nXwaylandClientsScale=" << *r.clientsScale << "\n";
        }
        const int output = r.mode ? compositor.addOutput({QPoint(0, 0), QSize(1280, 800), *r.mode}) : -1;
        const std::optional<Opening> opening = openingAfterClickAt(r.qtScale, r.reported, [&] {
            // Only Plasma's tray needs the compositor's word.
            return !r.mode || std::string_view(r.desktop) != "KDE" || compositor.isDescribed(output);
        });
        if (r.mode) {
            compositor.removeOutput(output);
        }
        ASSERT_TRUE(opening.has_value());
        // The card hangs from the icon, its right edge 34 right of it.
        EXPECT_FALSE(opening->above);
        EXPECT_EQ(opening->frame.top() + 12, r.icon.y() + 1);
        EXPECT_EQ(opening->frame.right() + 1 - 12, r.icon.x() + 1 + 34);
    }
}

// Two 1280 x 800 screens side by side at 200 %: Plasma reports a click on the second one's icon at (1900, 15)
// as (2520, 30), which the first screen's span in the tray's units holds too. KWin, a service of the test's
// own, names the output that holds the pointer.
TEST_F(ActivatedDelegate, APlasmaClickThatTwoScreensHoldOpensTheCardOnTheScreenKWinNames) {
    test::WaylandTestDisplay compositor;
    ASSERT_TRUE(compositor.start());
    test::FakeKWin kwin(bus_.connect("activate-test-kwin"));
    ASSERT_TRUE(kwin.start());
    environment_.set("XDG_CURRENT_DESKTOP", QStringLiteral("KDE"));
    environment_.set("WAYLAND_DISPLAY", compositor.socketPath());
    enum class Named { First, Second, Neither, None };
    const struct {
        const char* name;
        Named named;
        QPoint icon;
        // The card's right edge: 34 right of the icon, or 2 inside its screen's.
        int right;
    } rounds[] = {
        {"KWin names the second screen's output", Named::Second, QPoint(1900, 15), 1935},
        {"KWin names the first screen's output", Named::First, QPoint(1260, 15), 1278},
        {"KWin names an output of neither: the primary screen", Named::Neither, QPoint(1260, 15), 1278},
        {"KWin names no output: the primary screen", Named::None, QPoint(1260, 15), 1278},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.name);
        // Outputs of the round's own, which only the round's delegate can have been told.
        const int first = compositor.addOutput({QPoint(0, 0), QSize(1280, 800), QSize(2560, 1600)});
        const int second = compositor.addOutput({QPoint(1280, 0), QSize(1280, 800), QSize(2560, 1600)});
        const std::map<Named, QString> names = {{Named::First, compositor.outputName(first)},
                                                {Named::Second, compositor.outputName(second)},
                                                {Named::Neither, QStringLiteral("Virtual-7")},
                                                {Named::None, QString()}};
        kwin.setActiveOutput(names.at(r.named));
        const std::optional<Opening> opening = openingAfterClickAt(
            1, QPoint(2520, 30),
            [&] { return compositor.isDescribed(first) && compositor.isDescribed(second); },
            {QRect(0, 0, 1280, 800), QRect(1280, 0, 1280, 800)});
        compositor.removeOutput(first);
        compositor.removeOutput(second);
        ASSERT_TRUE(opening.has_value());
        EXPECT_FALSE(opening->above);
        EXPECT_EQ(opening->frame.top() + 12, r.icon.y() + 1);
        EXPECT_EQ(opening->frame.right() + 1 - 12, r.right);
    }
    EXPECT_EQ(kwin.questions(), 4);
}

} // namespace
} // namespace sorv
