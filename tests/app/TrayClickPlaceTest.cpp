/*
 * Checks how a click reported in the tray's units becomes a point on one of two scaled screens
 * whose spans overlap in those units. Where one screen alone holds the click it is placed at once;
 * where both do, KWin is asked for its active output, and without a usable answer the primary
 * screen wins. The fixture joins a fake KWin on a private bus, a test compositor and a manual
 * clock. Places come back through the record callback into placed_, which the tests compare.
 */
#include "app/TrayClickPlace.h"
#include "common/ChildProcesses.h"
#include "common/EnvironmentOverride.h"
#include "common/FakeKWin.h"
#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "common/PrivateBus.h"
#include "common/WaylandTestDisplay.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorv {
namespace {

// A KDE Plasma Wayland session on two 1280 x 800 screens side by side at 200 %, each with a top panel: in the
// tray's units the first screen's span reaches across the first half of the second's. KWin and the
// compositor are the test's own.
class TrayClickPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(bus_.start());
        ASSERT_TRUE(compositor_.start());
        // An output's position and size in the desktop's units, then its size in pixels: 2560 over
        // 1280 makes the scale 2.
        first_ = compositor_.addOutput({QPoint(0, 0), QSize(1280, 800), QSize(2560, 1600)});
        second_ = compositor_.addOutput({QPoint(1280, 0), QSize(1280, 800), QSize(2560, 1600)});
        environment_.set("WAYLAND_DISPLAY", compositor_.socketPath());
        // Both configuration paths lead into a fresh temporary directory, so the desktop settings
        // of the machine that runs the test have no say.
        environment_.set("XDG_CONFIG_HOME", config_.path());
        environment_.set("XDG_CONFIG_DIRS", config_.path() + "/system");
        // Made but not started: a test first chooses the answer and then calls start(), or leaves
        // KWin off the bus.
        kwin_ = std::make_unique<test::FakeKWin>(bus_.connect("kwin"));
    }

    std::unique_ptr<TrayClickPlace> places() {
        const std::string socket = compositor_.socketPath().toStdString();
        // The lookup keeps its own copy of the socket path, as it may be called after this method
        // has returned. Any other variable counts as unset.
        const GraphicalSession::Variables variables =
            [socket](const char* name) -> std::optional<std::string> {
            if (std::string_view(name) == "XDG_CURRENT_DESKTOP") {
                return "KDE";
            }
            if (std::string_view(name) == "WAYLAND_DISPLAY") {
                return socket;
            }
            return std::nullopt;
        };
        const auto screens = [] {
            // The whole screen, then the part the panel leaves free: 44 off the top of 800 leaves
            // 756. The first entry is the one the tests treat as primary.
            return std::vector<PanelGeometry::ScreenArea>{
                {QRect(0, 0, 1280, 800), QRect(0, 44, 1280, 756)},
                {QRect(1280, 0, 1280, 800), QRect(1280, 44, 1280, 756)}};
        };
        auto made =
            std::make_unique<TrayClickPlace>(variables, bus_.connect("sorv"), screens, scheduler_.function());
        // The outputs are described over the Wayland socket after construction; a click placed
        // earlier could meet screens not yet known. EXPECT and not ASSERT, because ASSERT needs a
        // function that returns void.
        EXPECT_TRUE(test::waitUntil(
            [&] { return compositor_.isDescribed(first_) && compositor_.isDescribed(second_); }));
        return made;
    }

    QString outputName(int id) const { return compositor_.outputName(id); }

    test::PrivateBus bus_;
    test::WaylandTestDisplay compositor_;
    int first_ = 0;
    int second_ = 0;
    QTemporaryDir config_;
    test::EnvironmentOverride environment_;
    std::unique_ptr<test::FakeKWin> kwin_;
    test::ManualClock clock_;
    // Built from clock_, which therefore has to be declared first.
    test::ManualScheduler scheduler_{clock_};
    std::vector<QPoint> placed_;
    TrayClickPlace::Placed record = [this](QPoint place) { placed_.push_back(place); };
};

TEST_F(TrayClickPlaceTest, AClickThatOneScreenHoldsIsPlacedAtOnceWithoutAskingKWin) {
    ASSERT_TRUE(kwin_->start());
    const auto clicks = places();
    // In the tray's units the first screen spans 0 to 2560 and the second 1280 to 3840. So 1200
    // lies on the first alone and becomes 1200 / 2 = 600, and 3120 on the second alone and becomes
    // 1280 + (3120 - 1280) / 2 = 2200.
    clicks->place(QPoint(1200, 44), record);
    clicks->place(QPoint(3120, 44), record);
    EXPECT_EQ(placed_, (std::vector<QPoint>{QPoint(600, 22), QPoint(2200, 22)}));
    EXPECT_EQ(kwin_->questions(), 0);
}

// (2520, 44) is the second screen's (1900, 22) and the first screen's (1260, 22) alike.
TEST_F(TrayClickPlaceTest, AClickBothScreensHoldIsPlacedOnTheScreenWhoseOutputKWinNames) {
    ASSERT_TRUE(kwin_->start());
    const auto clicks = places();
    for (const auto& [output, place] :
         {std::pair(second_, QPoint(1900, 22)), std::pair(first_, QPoint(1260, 22))}) {
        kwin_->setActiveOutput(outputName(output));
        placed_.clear();
        clicks->place(QPoint(2520, 44), record);
        EXPECT_TRUE(placed_.empty()) << "placed before KWin answered";
        ASSERT_TRUE(test::waitUntil([&] { return !placed_.empty(); }));
        EXPECT_EQ(placed_, std::vector<QPoint>{place});
    }
}

TEST_F(TrayClickPlaceTest, WithoutAWordFromKWinAClickBothScreensHoldGoesToThePrimaryScreen) {
    const struct {
        const char* name;
        bool kwinRuns;
        // With KWin running, no value means that it receives the question and holds back its
        // answer.
        std::optional<QString> activeOutput;
    } cases[] = {
        {"no KWin on the bus", false, std::nullopt},
        {"KWin names an output of neither", true, "Virtual-7"},
        {"KWin does not answer", true, std::nullopt},
    };
    // One object goes through all the cases, so a question given up on must not hinder the next
    // click.
    const auto clicks = places();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kwin_ = std::make_unique<test::FakeKWin>(bus_.connect("kwin"));
        kwin_->setActiveOutput(c.activeOutput);
        ASSERT_TRUE(!c.kwinRuns || kwin_->start());
        placed_.clear();
        clicks->place(QPoint(2520, 44), record);
        if (c.kwinRuns && !c.activeOutput) {
            // The question must have arrived before the clock moves. Time is the manual
            // scheduler's, so the patience ends without a real wait.
            ASSERT_TRUE(test::waitUntil([&] { return kwin_->questions() == 1; }));
            EXPECT_TRUE(placed_.empty()) << "given up on before its patience ended";
            scheduler_.advance(0.2);
        }
        ASSERT_TRUE(test::waitUntil([&] { return !placed_.empty(); }));
        EXPECT_EQ(placed_, std::vector<QPoint>{QPoint(1260, 22)});
    }
}

// A double click on the icon while KWin is asked: the second click must not overtake the first, which
// would close a panel that is not open yet and then open it.
TEST_F(TrayClickPlaceTest, ClicksThatComeWhileKWinIsAskedArePlacedAfterItInTheOrderTheyCame) {
    kwin_->setActiveOutput(std::nullopt);
    ASSERT_TRUE(kwin_->start());
    const auto clicks = places();
    clicks->place(QPoint(2520, 44), record);
    // The first screen does not reach 3120, so this click needs no answer, yet it has to queue
    // behind the one before it.
    clicks->place(QPoint(3120, 44), record);
    clicks->place(QPoint(2530, 44), record);
    ASSERT_TRUE(test::waitUntil([&] { return kwin_->questions() == 1; }));
    EXPECT_TRUE(placed_.empty());

    kwin_->answerWaiting(outputName(second_));
    ASSERT_TRUE(test::waitUntil([&] { return placed_.size() == 3; }));
    EXPECT_EQ(placed_, (std::vector<QPoint>{QPoint(1900, 22), QPoint(2200, 22), QPoint(1905, 22)}));
    // The third click is ambiguous as well, but the one answer serves both: 2530 becomes 1280 +
    // 1250 / 2 = 1905.
    EXPECT_EQ(kwin_->questions(), 1);
    // KWin's patience ends later and finds nothing left to place.
    scheduler_.advance(1);
    EXPECT_EQ(placed_.size(), 3U);
}

} // namespace
} // namespace sorv
