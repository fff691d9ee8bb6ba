#include "ui/MenuBarContentView.h"

#include "common/ManualScheduler.h"
#include "common/MonitorHarness.h"
#include "ui/band/ListThresholdBar.h"
#include "ui/band/ThresholdBand.h"
#include "ui/list/ListedRows.h"
#include "ui/list/ProcessListView.h"
#include "ui/list/ProcessRow.h"
#include "ui/list/RowButton.h"
#include "ui/scroll/ThinScrollView.h"
#include "ui/search/SearchRowTransition.h"
#include "ui/search/SearchRowView.h"

#include <QAccessible>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <limits>

namespace sorv {
namespace {

// Holds what a panel needs to outlive it. Members are destroyed in reverse order, so the view,
// declared last, goes before the state, the rows and the monitor it refers to. The scheduler
// likewise needs the clock to be declared before it.
class MenuBarContentViewTest : public ::testing::Test {
protected:
    // Builds a panel on the shared state and rows. A second call builds the new panel first and
    // then destroys the old one, so references from an earlier call no longer hold.
    MenuBarContentView& make() {
        MenuBarContentView::Environment env;
        env.list.clock = clock;
        env.list.schedule = scheduler.function();
        // With motion reduced, changes land at once and can be checked without waiting.
        env.list.reduceMotion = [] { return true; };
        env.reportUi = [this](const std::string& element, const AnalyticsProperties& properties) {
            const auto via = properties.find("via");
            // An event is recorded as its element, followed by its "via" value when it has one,
            // such as "search_open pull".
            events.push_back(element +
                             (via == properties.end() ? "" : " " + std::get<std::string>(via->second)));
        };
        env.defaults = h.defaults;
        env.rows = &rows;
        view = std::make_unique<MenuBarContentView>(*h.monitor, state, std::move(env));
        return *view;
    }

    test::MonitorHarness h;
    test::ListedRows rows;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler{*clock};
    PopoverState state{h.defaults};
    std::vector<std::string> events;
    std::unique_ptr<MenuBarContentView> view;

    // The monitor must exist before make() dereferences it.
    void SetUp() override { h.make(); }
};

TEST_F(MenuBarContentViewTest, TheListAreaFollowsTheRowsOrTheUsersHeight) {
    auto& content = make();
    EXPECT_EQ(content.sizeHint().width(), 330);
    EXPECT_EQ(content.listHeight(), 56);
    rows.publish({test::namedRow(1), test::namedRow(2)});
    EXPECT_EQ(content.displayedRowCount(), 2);
    // Two rows give 102 and four give 148 further down, so each further row adds 23.
    EXPECT_EQ(content.listHeight(), 102);
    EXPECT_EQ(content.shownListHeight(), 102) << "not shown: no spring";
    EXPECT_EQ(content.sizeHint().height(), std::lround(content.bandHeight() + 1 + 102));

    state.userHeight = 400.0;
    // The user's height is that of the whole card, so the list gets what the band and the 1 below
    // it leave over.
    const double userList = 400 - (content.bandHeight() + 1);
    EXPECT_EQ(content.listHeight(), userList);
    // Under a height set by the user, more rows no longer change the list's height.
    rows.publish({test::namedRow(1), test::namedRow(2), test::namedRow(3), test::namedRow(4)});
    EXPECT_EQ(content.displayedRowCount(), 4);
    EXPECT_EQ(content.shownListHeight(), userList);
    EXPECT_EQ(content.scrollView()->height(), std::lround(userList));
    state.isSearchRevealed = true;
    EXPECT_EQ(content.shownListHeight(), userList - 35) << "the search row takes its place from the list";

    // Without a user height the list is as tall as its four rows again, even with the search row
    // open.
    state.userHeight = std::nullopt;
    EXPECT_EQ(content.shownListHeight(), 148);
    EXPECT_EQ(content.sizeHint().height(), std::lround(content.bandHeight() + 1 + 35 + 148))
        << "in auto height the card grows by the search row";
}

TEST_F(MenuBarContentViewTest, APullPastTheTopRevealsTheSearchOnce) {
    auto& content = make();
    // None of these may reveal the search: -34 is exactly the limit, which has to be passed, and
    // NaN is no pull.
    const double pulls[] = {-34, std::numeric_limits<double>::quiet_NaN(), 0, 12};
    for (const double y : pulls) {
        content.revealSearchIfPulled(y);
    }
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_TRUE(events.empty());

    content.revealSearchIfPulled(-34.5);
    EXPECT_TRUE(state.isSearchRevealed());
    EXPECT_TRUE(state.requestSearchFocus());
    // The panel is not shown here, so the request is cleared by hand to see whether the next pull
    // raises it again.
    state.requestSearchFocus = false;
    content.revealSearchIfPulled(-80);
    EXPECT_FALSE(state.requestSearchFocus());
    EXPECT_EQ(events, (std::vector<std::string>{"search_open pull"}));
}

TEST_F(MenuBarContentViewTest, ControlFRevealsTheSearchThenOnlyRefocusesIt) {
    auto& content = make();
    content.show();
    content.revealSearchFromKeyboard();
    EXPECT_TRUE(state.isSearchRevealed());
    EXPECT_TRUE(state.requestSearchFocus());
    QApplication::processEvents(); // the request is served one turn later
    EXPECT_FALSE(state.requestSearchFocus());
    EXPECT_TRUE(content.searchRow()->isVisible());

    // A second press asks for focus again but reports no second opening.
    content.revealSearchFromKeyboard();
    EXPECT_TRUE(state.requestSearchFocus());
    EXPECT_EQ(events, (std::vector<std::string>{"search_open shortcut"}));

    content.searchRow()->field()->setText("ap");
    // setText does not emit textEdited, which Qt keeps for edits by the user, so the test emits
    // it.
    emit content.searchRow()->field()->textEdited("ap");
    EXPECT_EQ(state.searchQuery(), "ap");
    state.dismissSearch();
    EXPECT_FALSE(content.searchRow()->isVisible());
    EXPECT_EQ(content.searchRow()->field()->text(), "");
}

TEST(SearchRowTransition, TheRowFadesInAsItComesDownAndItsPlaceOpensWithIt) {
    struct Case {
        double progress;
        SearchRowFrame frame;
    };
    // The frame is linear in the progress: the slot is 35 times it, the offset goes from -34 to 0,
    // and the opacity equals it. At 0.5 that is 17.5, -17 and 0.5. Progress outside 0 to 1 is
    // clamped, and NaN counts as 0.
    const Case cases[] = {
        {0, {0, -34, 0}},    {0.5, {17.5, -17, 0.5}}, {1, {35, 0, 1}},
        {-0.2, {0, -34, 0}}, {1.5, {35, 0, 1}},       {std::numeric_limits<double>::quiet_NaN(), {0, -34, 0}},
    };
    for (const Case& c : cases) {
        const SearchRowFrame frame = SearchRowTransition::frame(c.progress);
        EXPECT_DOUBLE_EQ(frame.slotHeight, c.frame.slotHeight) << c.progress;
        EXPECT_DOUBLE_EQ(frame.rowOffset, c.frame.rowOffset) << c.progress;
        EXPECT_DOUBLE_EQ(frame.opacity, c.frame.opacity) << c.progress;
    }
}

TEST_F(MenuBarContentViewTest, OnlyControlFSlidesTheSearchRowInAndOnlyWithoutReducedMotion) {
    for (const bool reduced : {false, true}) {
        // make() always reduces motion, so this test builds its own environment to try both
        // settings.
        MenuBarContentView::Environment env;
        env.list.clock = clock;
        env.list.schedule = scheduler.function();
        env.list.reduceMotion = [reduced] { return reduced; };
        env.reportUi = [](const std::string&, const AnalyticsProperties&) {};
        env.rows = &rows;
        MenuBarContentView content(*h.monitor, state, std::move(env));
        content.resize(content.sizeHint());
        content.show();
        content.activateWindow();
        // Only an active window can give its field the keyboard focus checked below.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&content));
        const int closedHeight = content.sizeHint().height();

        content.revealSearchFromKeyboard();
        EXPECT_EQ(content.searchRevealTarget(), 1) << reduced;
        if (reduced) {
            EXPECT_EQ(content.searchRevealProgress(), 1);
            EXPECT_EQ(content.sizeHint().height(), closedHeight + 35);
        } else {
            // It starts from nothing: out of sight above its place, taking no room yet.
            EXPECT_EQ(content.searchRevealProgress(), 0);
            EXPECT_EQ(content.sizeHint().height(), closedHeight);
            // The bottom edge of the row is no lower than the place where its top edge will come
            // to rest.
            EXPECT_LE(content.searchRow()->mapTo(&content, QPoint()).y() + content.searchRow()->height(),
                      std::lround(content.bandHeight()) + 1 + 7);
        }
        QApplication::processEvents(); // the focus request is served one turn later
        EXPECT_TRUE(content.searchRow()->field()->hasFocus()) << "the cursor is in the field as it comes in";

        // Dismissed at once, and a pull brings it back at once.
        state.dismissSearch();
        EXPECT_EQ(content.searchRevealProgress(), 0) << reduced;
        EXPECT_EQ(content.sizeHint().height(), closedHeight) << reduced;
        content.revealSearchIfPulled(-40);
        EXPECT_EQ(content.searchRevealProgress(), 1) << reduced;
        EXPECT_EQ(content.sizeHint().height(), closedHeight + 35) << reduced;
        // Both rounds share one state, so the search has to be hidden again for the next one.
        state.dismissSearch();
    }
}

TEST_F(MenuBarContentViewTest, WheelingUpAtTheListsTopRevealsTheSearchRowWithTheCursorInIt) {
    auto& content = make();
    content.resize(content.sizeHint());
    content.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&content));
    ThinScrollView* scroll = content.scrollView();
    ASSERT_EQ(scroll->content(), content.list());
    // Sends one step of an ordinary mouse wheel: Qt counts in eighths of a degree, so 120 is 15
    // degrees, and a positive value scrolls up.
    const auto notch = [scroll] {
        const QPointF at(100, 20);
        QWheelEvent event(at, scroll->viewport()->mapToGlobal(at), QPoint(), QPoint(0, 120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(scroll->viewport(), &event);
    };
    // The number of notches needed is left open up to four; the loop stops at the first that
    // reveals the row.
    for (int i = 0; i < 4 && !state.isSearchRevealed(); ++i) {
        notch();
    }
    ASSERT_TRUE(state.isSearchRevealed());
    // The origin is negative while the list is pulled below its top.
    EXPECT_LT(scroll->scrollOrigin(), -34);
    EXPECT_TRUE(content.searchRow()->isVisible());
    EXPECT_EQ(content.searchRow()->mapTo(&content, QPoint()).y(), std::lround(content.bandHeight()) + 1 + 7);
    EXPECT_EQ(content.searchRevealProgress(), 1) << "a pull shows the row at once";
    QApplication::processEvents(); // the focus request is served one turn later
    EXPECT_FALSE(state.requestSearchFocus());
    EXPECT_TRUE(content.searchRow()->field()->hasFocus());
    EXPECT_TRUE(SearchRowView::isEditing(&content));

    // Another notch with the row already open must not report a second opening.
    notch();
    EXPECT_EQ(events, (std::vector<std::string>{"search_open pull"}));

    // Typing narrows the list; Esc in the field hides the row and clears the search.
    rows.publish({test::namedRow(1), test::namedRow(2)});
    // Simulated keys edit the field as a user would, so the query follows without a signal sent by
    // hand.
    QTest::keyClicks(content.searchRow()->field(), "app2");
    EXPECT_EQ(state.searchQuery(), "app2");
    QTest::keyClick(content.searchRow()->field(), Qt::Key_Escape);
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_FALSE(content.searchRow()->isVisible());
    EXPECT_EQ(state.searchQuery(), "");
}

TEST_F(MenuBarContentViewTest, TheThresholdBarsTakeTheButtonColumnsWidth) {
    // Stored before make(), because the band's width is expected to be right as soon as the panel
    // is built.
    h.defaults->setDouble(MenuBarContentView::buttonsWidthKey, 140);
    auto& content = make();
    EXPECT_EQ(content.band()->barWidth(), 140) << "kept from an earlier run";
    // A width of 0 means there is nothing to line up with, and the band keeps the width it has.
    emit content.list()->buttonsWidthChanged(0);
    EXPECT_EQ(content.band()->barWidth(), 140);
    emit content.list()->buttonsWidthChanged(151);
    EXPECT_EQ(content.band()->barWidth(), 151);
    EXPECT_EQ(content.bandHeight(), content.band()->sizeHint().height());
    EXPECT_EQ(content.band()->geometry(), QRect(0, 0, 330, static_cast<int>(content.bandHeight())));
}

TEST_F(MenuBarContentViewTest, TheBarsLineUpWithTheButtonsOfTheFirstRowsShownAndTheWidthIsKept) {
    // The panel is built at its first opening: its rows may be listed before it, or arrive after it.
    for (const bool listedBefore : {true, false}) {
        SCOPED_TRACE(listedBefore ? "rows listed before the panel is built" : "rows arriving after");
        // The round before stored its measured width, which would hide whether this one measures
        // for itself.
        h.defaults->remove(MenuBarContentView::buttonsWidthKey);
        rows.publish({});
        if (listedBefore) {
            rows.publish({test::namedRow(1), test::namedRow(2)});
        }
        auto& content = make();
        content.show();
        if (!listedBefore) {
            ASSERT_EQ(content.band()->barWidth(), ThresholdBand::defaultBarWidth)
                << "nothing measured before";
            rows.publish({test::namedRow(1), test::namedRow(2)});
        }
        const ProcessRow* row = content.list()->rowWidget(1);
        ASSERT_NE(row, nullptr);
        const QRect kill = row->killButton()->geometry();
        const QRect pause = row->pauseButton()->geometry();
        // QRect::right() is the last column inside the rectangle, one less than the edge, so 1 is
        // added: from 100 to 239 is a width of 140.
        const int column = pause.right() + 1 - kill.left();
        EXPECT_EQ(content.band()->barWidth(), column);
        EXPECT_EQ(h.defaults->doubleValue(MenuBarContentView::buttonsWidthKey), column);

        // The bars' tracks and the buttons share their left and right edges across the panel.
        const auto inContent = [&](const QWidget* widget) {
            return QRect(widget->mapTo(&content, QPoint(0, 0)), widget->size());
        };
        for (const ListThresholdBar* bar : {content.band()->ramBar(), content.band()->cpuBar()}) {
            // The bar's widget reaches past its track by the overhang on both sides, which is
            // trimmed off here.
            const QRect track = inContent(bar).adjusted(bar->overhang(), 0, -bar->overhang(), 0);
            EXPECT_EQ(track.left(), inContent(row->killButton()).left());
            EXPECT_EQ(track.right(), inContent(row->pauseButton()).right());
        }

        view.reset();
        // With no rows left to measure, the next panel can only take its width from the defaults.
        rows.publish({});
        EXPECT_EQ(make().band()->barWidth(), column) << "the next run starts with the measured width";
        view.reset();
    }
}

TEST_F(MenuBarContentViewTest, AScreenReaderMeetsTheSearchRowOnlyWhileItShows) {
    auto& content = make();
    content.show();
    // Whether the search field is among what the content shows assistive tools, at any depth.
    const auto reachesSearchField = [&] {
        std::vector<QAccessibleInterface*> open = {QAccessible::queryAccessibleInterface(&content)};
        while (!open.empty()) {
            QAccessibleInterface* element = open.back();
            open.pop_back();
            if (element->object() == content.searchRow()->field()) {
                return true;
            }
            for (int i = 0; i < element->childCount(); ++i) {
                open.push_back(element->child(i));
            }
        }
        return false;
    };
    EXPECT_FALSE(reachesSearchField());
    state.isSearchRevealed = true;
    EXPECT_TRUE(reachesSearchField());
}

TEST_F(MenuBarContentViewTest, TheButtonColumnWidthOutlivesAnEmptyListAndTheRun) {
    h.defaults->setDouble(MenuBarContentView::buttonsWidthKey, 120);
    auto& content = make();
    EXPECT_EQ(content.buttonsWidth(), 120);
    // Only 131.5 is a usable width. The values before it must not replace the stored 120, and the
    // 0 after it must not wipe out the new one.
    const double reports[] = {0, -3, std::numeric_limits<double>::quiet_NaN(), 131.5, 0};
    for (const double width : reports) {
        emit content.list()->buttonsWidthChanged(width);
    }
    EXPECT_EQ(content.buttonsWidth(), 131.5);
    EXPECT_EQ(h.defaults->doubleValue(MenuBarContentView::buttonsWidthKey), 131.5);
    // This destroys the first panel, so content must not be used from here on.
    EXPECT_EQ(make().buttonsWidth(), 131.5);
}

} // namespace
} // namespace sorv
