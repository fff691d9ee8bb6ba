/*
 * Checks the band that holds the quit button, the RAM and CPU bars and their labels, from two
 * table tests of its plain rules up to a real band in an active window. Clicks and keys go in
 * through Qt; what comes out is read from the monitor, the stored defaults, the recorded events
 * and the happenings list, which keeps reports and quits in one order. A test prepares state and
 * harness, calls show(), and may then change state, to which the band answers at once. The
 * defaults outlive a rebuilt band and state, which is how a test plays a second run of the
 * program.
 */
#include "ui/band/ThresholdBand.h"

#include "common/EventRecorder.h"
#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "common/MonitorHarness.h"
#include "panel/PopoverState.h"
#include "ui/band/ListThresholdBar.h"
#include "ui/band/MetricLabel.h"
#include "ui/band/TwoLinesTip.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SymbolButton.h"

#include <gtest/gtest.h>

#include <QAccessible>

#include <QPointer>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace sorv {
namespace {

// The opening count must lie from 3 to 5, both included. At 4, which would show the tip, either
// flag alone is enough to hide it.
TEST(ThresholdBandTip, ShowsOnTheThirdToFifthOpeningUnlessClosedOrTurnedOff) {
    struct Case {
        std::int64_t openCount;
        bool hidesForever, dismissed, shown;
    };
    const Case cases[] = {
        {0, false, false, false}, {2, false, false, false}, {3, false, false, true}, {4, false, false, true},
        {5, false, false, true},  {6, false, false, false}, {4, true, false, false}, {4, false, true, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ThresholdBand::showsTwoLinesTip(c.openCount, c.hidesForever, c.dismissed), c.shown)
            << c.openCount << " " << c.hidesForever << " " << c.dismissed;
    }
}

// The first argument wins over the second: with both set, the limit is shown and the sparkline is
// not. When only the history is wanted, the text stays but at opacity 0.
TEST(MetricLabel, ShowsTheNameTheLimitOrTheHistory) {
    using Level = LoadColors::Level;
    struct Case {
        bool shows, history;
        bool valueText;
        Level level;
        double opacity;
        bool sparkline;
    };
    const Case cases[] = {
        {false, false, false, Level::secondary, 1, false},
        {true, false, true, Level::primary, 1, false},
        {false, true, false, Level::secondary, 0, true},
        {true, true, true, Level::primary, 1, false},
    };
    for (const Case& c : cases) {
        const auto content = MetricLabel::content(c.shows, c.history);
        EXPECT_EQ(content.valueText, c.valueText);
        EXPECT_EQ(content.level, c.level);
        EXPECT_EQ(content.textOpacity, c.opacity);
        EXPECT_EQ(content.sparkline, c.sparkline);
    }
    EXPECT_EQ(MetricLabel::limitText(80), "80%");
    // Cut, not rounded: rounding would give 38%.
    EXPECT_EQ(MetricLabel::limitText(37.9), "37%");
    EXPECT_EQ(MetricLabel::limitText(100), "100%");
}

// A band over a monitor on fakes, in a shown window; its reports, quits and tips are recorded, its flashes
// wait for the test to step time.
class ThresholdBandTest : public ::testing::Test {
protected:
    // The member initialisers run before this body, so state has already been built on
    // harness.defaults when make() is called. The monitor is first used in show().
    ThresholdBandTest() { harness.make(); }

    // Builds a fresh window and band over the current state and monitor. The band keeps using
    // both, so a test that replaces state must destroy the window first.
    ThresholdBand& show() {
        ThresholdBand::Environment env;
        env.defaults = harness.defaults;
        // Each report lands in two places: events keeps its properties for later checks, and
        // happenings keeps its order relative to a quit.
        env.reportUi = [this](const std::string& element, const AnalyticsProperties& properties) {
            AnalyticsProperties all = properties;
            all["element"] = element;
            events.capture("ui_action", all);
            happenings.push_back(element);
        };
        env.quit = [this] { happenings.push_back("quit"); };
        env.schedule = delays.function();
        // Wall time comes from the harness's clock, while the delays above run on the fixture's
        // own clock.
        env.now = [this] { return harness.clock->wallNow(); };
        // Stands in for the code that puts the tip on screen. It remembers the last anchor and the
        // last answer, and builds the tip only when it is to be presented.
        env.presentTip = [this](QWidget* anchor, bool presented, std::function<QWidget*()> tip) {
            tipAnchor = anchor;
            tipPresented = presented;
            // Later, as the coach mark does: the tip may be the one whose button asked for this.
            if (shownTip) {
                shownTip->deleteLater();
            }
            // On hiding, the pointer is cleared at once although the old tip lives until its
            // deferred deletion, so a test must not use shownTip after closing it.
            shownTip = presented ? qobject_cast<TwoLinesTip*>(tip()) : nullptr;
            if (shownTip) {
                shownTip->resize(shownTip->sizeHint());
                shownTip->show();
            }
        };
        window = std::make_unique<QWidget>();
        band = new ThresholdBand(*harness.monitor, *state, std::move(env), window.get());
        // The window takes exactly the band's preferred size, so window and band coordinates
        // coincide.
        const QSize size = band->sizeHint();
        window->resize(size);
        band->setGeometry(QRect(QPoint(), size));
        window->show();
        // Qt delivers window shortcuts such as Ctrl+Q only in an active window, so being exposed
        // would not be enough here.
        window->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(window.get()));
        return *band;
    }

    // The QPointer does not own the tip, so it is deleted by hand. With the window gone first, a
    // tip that went with it has already cleared the pointer, and deleting null does nothing.
    ~ThresholdBandTest() override {
        window.reset();
        delete shownTip;
    }

    // A point on a bar's track, `x` points from the track's left end, in the window.
    QPoint on(ListThresholdBar* bar, int x) const {
        // The bar's widget starts before its track by the overhang, so this is added to x before
        // mapping to the window.
        return bar->mapTo(window.get(), QPoint(bar->overhang() + x, bar->height() / 2));
    }
    // The event goes to the window, not to the bar, so Qt's own hit testing has to find the bar at
    // that point.
    void click(ListThresholdBar* bar, int x) {
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, on(bar, x));
    }

    test::MonitorHarness harness;
    std::unique_ptr<PopoverState> state = std::make_unique<PopoverState>(harness.defaults);
    test::EventRecorder events;
    std::vector<std::string> happenings;
    test::ManualClock clock;
    test::ManualScheduler delays{clock};
    QWidget* tipAnchor = nullptr;
    // Empty until the band first asks for the tip to be shown or hidden, which keeps "never asked"
    // apart from "asked to hide".
    std::optional<bool> tipPresented;
    QPointer<TwoLinesTip> shownTip;
    std::unique_ptr<QWidget> window;
    ThresholdBand* band = nullptr;
};

TEST_F(ThresholdBandTest, QuitReportsFirstThenQuitsByButtonAndByControlQ) {
    show();
    EXPECT_EQ(band->quitButton()->text(), "Ctrl+Q");
    EXPECT_EQ(band->quitButton()->accessibleName(), "Quit");
    QTest::mouseClick(band->quitButton(), Qt::LeftButton);
    EXPECT_EQ(happenings, (std::vector<std::string>{"quit_button", "quit"}));

    // Only happenings is cleared, so the event count below covers both ways of quitting, one
    // report each.
    happenings.clear();
    QTest::keyClick(window.get(), Qt::Key_Q, Qt::ControlModifier);
    EXPECT_EQ(happenings, (std::vector<std::string>{"quit_button", "quit"}));
    EXPECT_EQ(events.count("ui_action"), 2);
}

TEST_F(ThresholdBandTest, BarsTakeTheButtonColumnsWidthOnceMeasured) {
    show();
    EXPECT_EQ(band->cpuBar()->trackWidth(), 122);
    EXPECT_EQ(band->ramBar()->trackWidth(), 122);
    band->setButtonsWidth(140);
    EXPECT_EQ(band->cpuBar()->trackWidth(), 140);
    EXPECT_EQ(band->ramBar()->trackWidth(), 140);
    // A width of 0 must not collapse the tracks, so the last measured width stays.
    band->setButtonsWidth(0);
    EXPECT_EQ(band->cpuBar()->trackWidth(), 140) << "an empty list's report is ignored";
    // Right-aligned inside the padding, RAM above CPU, 4 points apart.
    EXPECT_EQ(band->cpuBar()->geometry().right() - band->cpuBar()->overhang(), band->width() - 12 - 1);
    // QRect::bottom() is the last row inside the rectangle, hence the extra 1: a bottom of 19 and
    // a top of 24 leave 4 rows between.
    EXPECT_EQ(band->cpuBar()->geometry().top() - band->ramBar()->geometry().bottom() - 1, 4);
    EXPECT_EQ(band->cpuBar()->accessibilityName(), "CPU");
    EXPECT_EQ(band->ramBar()->accessibilityName(), "Memory");
}

TEST_F(ThresholdBandTest, AScreenReaderMeetsTheQuitButtonAndTheTwoBarsOnly) {
    show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(band);
    ASSERT_NE(element, nullptr);
    std::vector<std::pair<QAccessible::Role, QString>> stops;
    // Number, order, role and name are all compared, so a label that became reachable would fail
    // the test as surely as a missing bar.
    for (int i = 0; i < element->childCount(); ++i) {
        stops.emplace_back(element->child(i)->role(), element->child(i)->text(QAccessible::Name));
    }
    // The labels beside the bars repeat what the bars say.
    const std::vector<std::pair<QAccessible::Role, QString>> expected = {
        {QAccessible::Button, "Quit"},
        {QAccessible::Slider, "Memory limit"},
        {QAccessible::Slider, "CPU limit"}};
    EXPECT_EQ(stops, expected);
}

TEST_F(ThresholdBandTest, ReleasingABarBeforeAnySampleStillReportsTheLimit) {
    show();
    click(band->ramBar(), 61); // 61 / 122 of the track: 50 %
    EXPECT_EQ(harness.monitor->memoryThreshold()(), 50);
    // The limit is also written to the defaults, not just held by the monitor.
    EXPECT_EQ(harness.defaults->doubleValue(ProcessMonitor::memoryThresholdKey), 50);
    EXPECT_TRUE(harness.monitor->topProcesses()().empty());
    const auto event = events.last("ui_action");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->properties.at("element"), AnalyticsValue(std::string("threshold_ram_set")));
    EXPECT_EQ(event->properties.at("value"), AnalyticsValue(std::int64_t{50}));
}

TEST_F(ThresholdBandTest, WhileALimitIsSetItsRowShowsTheNumberInPlaceOfTheHistory) {
    // The history needs recorded samples, or the series checked below would be empty for the wrong
    // reason.
    for (int i = 0; i < 3; ++i) {
        harness.tick(40, 30);
    }
    // A fractional limit, to show below that an accessibility step keeps the fraction.
    harness.monitor->setVisibilityThreshold(37.9);
    show();
    EXPECT_EQ(band->cpuLabel()->text(), "CPU");
    EXPECT_EQ(band->ramLabel()->text(), "RAM");
    EXPECT_TRUE(band->cpuLabel()->history().empty()) << "read only while the history is shown";

    state->showsHistory = true;
    EXPECT_TRUE(band->cpuLabel()->current().sparkline);
    // The system's series from its first recorded minute to the running one.
    ASSERT_FALSE(band->cpuLabel()->history().empty());
    EXPECT_TRUE(band->cpuLabel()->history().front());
    EXPECT_TRUE(band->cpuLabel()->history().back());
    EXPECT_FALSE(band->ramLabel()->history().empty());

    // The limit shown is cut toward zero.
    band->cpuBar()->drag().increment();
    // 37.9 + 5 is 42.9, shown as 42%.
    EXPECT_EQ(MetricLabel::limitText(harness.monitor->visibilityThreshold()()), "42%");

    // 61 of the track's 122 points is 50 percent. The button stays down, so the label can be
    // looked at in the middle of a drag.
    QTest::mousePress(window->windowHandle(), Qt::LeftButton, {}, on(band->cpuBar(), 61));
    EXPECT_EQ(band->cpuLabel()->text(), "50%");
    EXPECT_FALSE(band->cpuLabel()->current().sparkline);
    EXPECT_TRUE(band->ramLabel()->current().sparkline) << "the other row keeps its history";
    QTest::mouseRelease(window->windowHandle(), Qt::LeftButton, {}, on(band->cpuBar(), 61));
    // The number outlasts the release by 0.4: still there at 0.399, gone one step later, when the
    // history returns.
    delays.advance(0.399);
    EXPECT_EQ(band->cpuLabel()->text(), "50%");
    delays.advance(0.001);
    EXPECT_EQ(band->cpuLabel()->text(), "CPU");
    EXPECT_TRUE(band->cpuLabel()->current().sparkline);
    const auto event = events.last("ui_action");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->properties.at("element"), AnalyticsValue(std::string("threshold_cpu_set")));
    EXPECT_EQ(event->properties.at("value"), AnalyticsValue(std::int64_t{50}));
}

TEST_F(ThresholdBandTest, TheTipHangsUnderTheCPUBarAndCloseHidesItForTheRun) {
    state->openCount = 2;
    show();
    // Not true covers both a band that asked to hide the tip and one that has not asked at all.
    EXPECT_NE(tipPresented, true);
    state->openCount = 3;
    EXPECT_EQ(tipPresented, true);
    EXPECT_EQ(tipAnchor, band->cpuBar());
    ASSERT_TRUE(shownTip);
    EXPECT_EQ(shownTip->closeButton()->accessibleName(), "Close");

    QTest::mouseClick(shownTip->closeButton(), Qt::LeftButton);
    EXPECT_EQ(tipPresented, false);
    EXPECT_EQ(happenings, (std::vector<std::string>{"tip_dismiss"}));
    EXPECT_TRUE(state->isTwoLinesTipDismissed());
    // The fourth opening would show the tip, so only the dismissal can be keeping it hidden.
    state->openCount = 4;
    EXPECT_EQ(tipPresented, false) << "closed for the rest of the run";

    // The next run, still within the openings that show it.
    window.reset();
    // Forgets the first run's answer, so the check at the end can only be met by the new band.
    tipPresented.reset();
    // The old band went with the window above, so its state can now be replaced. The dismissal is
    // not carried over to the new one, though the defaults are the same.
    state = std::make_unique<PopoverState>(harness.defaults);
    state->openCount = 4;
    show();
    EXPECT_EQ(tipPresented, true);
}

TEST_F(ThresholdBandTest, DontShowAgainHidesTheTipForGood) {
    state->openCount = 3;
    show();
    ASSERT_TRUE(shownTip);
    QTest::mouseClick(shownTip->neverButton(), Qt::LeftButton);
    EXPECT_EQ(tipPresented, false);
    EXPECT_EQ(happenings, (std::vector<std::string>{"tip_never"}));
    EXPECT_TRUE(band->hidesTwoLinesTipForever());
    // Unlike Close, this choice is stored in the defaults, so it survives the new state below.
    EXPECT_EQ(harness.defaults->boolValue(ThresholdBand::hidesTwoLinesTipKey), true);

    // The window goes before the state that its band refers to.
    window.reset();
    tipPresented.reset();
    state = std::make_unique<PopoverState>(harness.defaults);
    // Within the openings that show the tip, so the stored choice alone hides it.
    state->openCount = 4;
    show();
    EXPECT_NE(tipPresented, true);
}

} // namespace
} // namespace sorv
