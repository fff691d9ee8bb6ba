#include "ui/list/ProcessListView.h"

#include "common/ManualScheduler.h"
#include "common/RepaintedPicture.h"
#include "panel/PopoverState.h"
#include "platform/UserDefaults.h"
#include "ui/list/ListedRows.h"
#include "ui/list/ProcessRow.h"
#include "ui/list/UnfoldAnimator.h"

#include <QAccessible>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QVariantAnimation>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace sorv {
namespace {

class ProcessListViewTest : public ::testing::Test {
protected:
    // Rows published before this call are the view's starting list; those published after it
    // arrive as changes. The window is shown but perhaps not exposed yet, so tests that read
    // pixels wait for that first.
    std::unique_ptr<ProcessListView> make(bool reduceMotion) {
        ProcessListView::Environment env;
        env.clock = clock;
        env.schedule = scheduler.function();
        // Captured by value, because the parameter is gone once this function returns while the
        // view keeps the environment's function.
        env.reduceMotion = [reduceMotion] { return reduceMotion; };
        auto view = std::make_unique<ProcessListView>(rows, state, env);
        view->resize(330, 148);
        view->show();
        return view;
    }

    // Declared first, so the folder exists before the settings file gets its path and is removed
    // only after the members using it are destroyed.
    QTemporaryDir dir;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    PopoverState state{defaults};
    test::ListedRows rows;
    // Must stay above the scheduler, which is built from the clock it points to.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler{*clock};
};

TEST_F(ProcessListViewTest, RowsMovingWithTheSelectionShowWhatAWholeRepaintWouldDraw) {
    auto view = make(false);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    // What the window shows after a frame's own repaints; a whole repaint of the window beside it.
    const auto shown = [&] { return test::repaintedPicture(*view, view->rect()); };
    // From here on this name hides the fixture's manual clock: it is the animation whose time
    // places the rows.
    auto* clock = view->findChild<UnfoldAnimator*>()->findChild<QVariantAnimation*>();
    ASSERT_NE(clock, nullptr);
    // Jumping to the full duration ends a transition, so the next publish starts from rows at
    // rest.
    const auto settle = [&] { clock->setCurrentTime(clock->duration()); };

    rows.publish({test::namedRow(1), test::namedRow(2), test::namedRow(3)});
    settle();
    view->model().moveSelection(1);
    ASSERT_NE(view->model().selectedRow(), nullptr);
    ASSERT_FALSE(shown().isNull()) << "the window is drawn into an image";

    // The selected row travels down past the others, then back up while a new row folds in.
    const std::vector<std::vector<pid_t>> orders = {{2, 3, 1}, {1, 4, 3, 2}};
    // Row 1 goes from the top to the bottom in the first order and back to the top in the second,
    // where row 4 is new.
    for (const auto& order : orders) {
        std::vector<ProcessLoad> next;
        for (const pid_t id : order) {
            next.push_back(test::namedRow(id));
        }
        rows.publish(next);
        for (const int ms : {0, 16, 50, 100, 170, 240, 300}) {
            clock->setCurrentTime(ms);
            // Has to be taken before update(). This picture holds only what the frame itself asked
            // to repaint, while update() marks the whole view, so the second picture is the
            // reference. A difference means that an area a row left or entered was not repainted.
            const QImage frame = shown();
            view->update();
            EXPECT_EQ(frame, shown()) << "order " << order.front() << "… at " << ms << " ms";
        }
    }
}

TEST_F(ProcessListViewTest, EveryRowInSightStandsAtItsFrameWhileRowsTravel) {
    // A short window onto a long list, as the panel's scroll area is.
    QWidget window;
    window.resize(330, 100);
    ProcessListView::Environment env;
    env.clock = clock;
    env.schedule = scheduler.function();
    env.reduceMotion = [] { return false; };
    // The window is the parent and deletes the view, so there is no owning pointer here.
    auto* view = new ProcessListView(rows, state, env, &window);
    view->resize(330, 440);
    window.show();
    auto* clock = view->findChild<UnfoldAnimator*>()->findChild<QVariantAnimation*>();
    ASSERT_NE(clock, nullptr);

    std::vector<ProcessLoad> listed;
    for (pid_t id = 1; id <= 8; ++id) {
        listed.push_back(test::namedRow(id));
    }
    rows.publish(listed);
    clock->setCurrentTime(clock->duration());
    // With eight rows none keeps its place: row 1 goes from first to last, row 4 from fourth to
    // fifth.
    std::reverse(listed.begin(), listed.end());
    rows.publish(listed);

    // Compares each row in sight with the animator's frame for it, rounded to whole pixels. A
    // failed ASSERT leaves only this lambda, and the test goes on with the next moment.
    const auto expectInSightAtFrames = [&](const char* when, int atLeast) {
        // The part of the view that the window shows, in the view's coordinates. With the view
        // moved to y -250, the window's corner maps to y 250, so the sight covers 250 to 349.
        const QRect sight = view->rect() & QRect(view->mapFromParent(QPoint(0, 0)), window.size());
        const auto* animator = view->findChild<UnfoldAnimator*>();
        int inSight = 0;
        for (const ProcessLoad& row : listed) {
            const ProcessRow* widget = view->rowWidget(row.id);
            const auto frame = animator->transition().frame(row.id);
            ASSERT_TRUE(widget != nullptr && frame.has_value()) << row.id;
            const QRect place(widget->x(), static_cast<int>(std::lround(frame->y)), widget->width(),
                              static_cast<int>(std::lround(frame->height)));
            // Either place counts: the first finds a widget left behind in sight, the second one
            // that should be in sight but still stands elsewhere. A row out of sight in both may
            // lag behind its frame.
            if (widget->geometry().intersects(sight) || place.intersects(sight)) {
                ++inSight;
                EXPECT_EQ(widget->geometry(), place) << "row " << row.id << " " << when;
            }
        }
        // Keeps the check from passing because no row was looked at.
        EXPECT_GE(inSight, atLeast) << when;
    };
    // Half-way, every row is below the window's bottom, most of them waiting out of sight.
    clock->setCurrentTime(120);
    expectInSightAtFrames("at 120 ms", 0);
    view->move(0, -250); // a scroll brings the waiting rows' old places into sight
    expectInSightAtFrames("after a scroll", 0);
    clock->setCurrentTime(200);
    expectInSightAtFrames("at 200 ms", 1);
    // Undoing the scroll and making the window as tall as the view brings all eight rows into
    // sight.
    view->move(0, 0);
    clock->setCurrentTime(clock->duration());
    window.resize(330, 440);
    expectInSightAtFrames("at the end, all in sight", 8);
}

TEST_F(ProcessListViewTest, ARowArrivingWhereAnotherLeavesIsDrawnBelowItNotOverIt) {
    auto view = make(false);
    auto* clock = view->findChild<UnfoldAnimator*>()->findChild<QVariantAnimation*>();
    ASSERT_NE(clock, nullptr);
    rows.publish({test::namedRow(1), test::namedRow(2), test::namedRow(3)});
    clock->setCurrentTime(clock->duration());
    // Row 3 is pushed down while rows 2 and 4 share the space, and must end exactly here.
    const QRect lastAtRest = view->rowWidget(3)->geometry();

    rows.publish({test::namedRow(1), test::namedRow(4), test::namedRow(3)});
    int bothShown = 0;
    for (const int ms : {0, 30, 60, 100, 150, 200, 250, 299}) {
        clock->setCurrentTime(ms);
        std::vector<QRect> shown;
        // The expected order from top to bottom: row 2, which leaves, stays above row 4, which
        // takes its place.
        for (const pid_t id : {1, 2, 4, 3}) {
            const ProcessRow* row = view->rowWidget(id);
            if (row != nullptr && row->isVisible()) {
                shown.push_back(row->geometry());
            }
        }
        // Adds one for each moment at which both rows are visible; row 2 may have no widget any
        // more, hence the null check.
        bothShown += view->rowWidget(2) != nullptr && view->rowWidget(2)->isVisible() &&
                     view->rowWidget(4)->isVisible();
        for (std::size_t i = 1; i < shown.size(); ++i) {
            // QRect::bottom() is the last pixel line inside, so touching rows pass: a row at top 0
            // with height 30 has bottom 29, and the next may start at 30.
            EXPECT_GT(shown[i].top(), shown[i - 1].bottom()) << "at " << ms << " ms, row " << i;
        }
    }
    EXPECT_GT(bothShown, 3) << "the leaving and the arriving row show together for most of the transition";
    clock->setCurrentTime(clock->duration());
    // The 1 steps from row 1's last pixel line to the first one below it, and 10 is the gap
    // between rows: a bottom of 43 puts row 4 at 54.
    EXPECT_EQ(view->rowWidget(4)->geometry().top(), view->rowWidget(1)->geometry().bottom() + 1 + 10);
    EXPECT_EQ(view->rowWidget(3)->geometry(), lastAtRest);
}

TEST_F(ProcessListViewTest, ThePlaceholderQuotesTheSearchAsTyped) {
    auto view = make(true);
    EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now");
    // Spaces around the words stay inside the quotes; only a query of nothing but spaces counts as
    // no search.
    state.searchQuery = std::string("  zz ");
    EXPECT_EQ(view->shownPlaceholder(), "No process matches “  zz ”");
    state.searchQuery = std::string("   ");
    EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now")
        << "a blank search does not search";
}

TEST_F(ProcessListViewTest, ThePlaceholderFadesOutUnderArrivingRowsKeepingItsText) {
    for (const bool reduced : {false, true}) {
        rows.publish({});
        auto view = make(reduced);
        // This reads the opacity the fade is heading for, not the current one, so the same numbers
        // hold with and without reduced motion and no time has to be stepped.
        EXPECT_EQ(view->placeholderOpacityTarget(), 1) << reduced;

        rows.publish({test::namedRow(1)});
        EXPECT_EQ(view->placeholderOpacityTarget(), 0) << reduced;
        EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now")
            << "the fading placeholder keeps its words";

        rows.publish({});
        EXPECT_EQ(view->placeholderOpacityTarget(), 1) << reduced;
    }
}

// The texts a screen reader meets in the list; the rows are no text.
std::vector<std::string> accessibleTexts(ProcessListView& view) {
    // A view without an accessible interface gives the same empty result as a list without a
    // message, so callers also check a moment when a message is expected.
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    if (list == nullptr) {
        return {};
    }
    std::vector<std::string> texts;
    for (int i = 0; i < list->childCount(); ++i) {
        if (const QAccessibleInterface* stop = list->child(i); stop->role() == QAccessible::StaticText) {
            texts.push_back(stop->text(QAccessible::Name).toStdString());
        }
    }
    return texts;
}

TEST_F(ProcessListViewTest, AScreenReaderReadsTheEmptyListsMessageUntilRowsCome) {
    using Texts = std::vector<std::string>;
    for (const bool reduced : {false, true}) {
        rows.publish({});
        auto view = make(reduced);
        EXPECT_EQ(accessibleTexts(*view), Texts{"No apps exceed your CPU or RAM limit now"}) << reduced;

        // Gone at once, while the drawn words still fade out under the row.
        rows.publish({test::namedRow(1)});
        EXPECT_EQ(accessibleTexts(*view), Texts{}) << reduced;
        EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now") << reduced;

        // The query alone brings a message back, though row 1 is still published.
        state.searchQuery = std::string(" zz");
        EXPECT_EQ(accessibleTexts(*view), Texts{"No process matches “ zz”"}) << reduced;
        // The state outlives this turn's view, so the query is cleared for the last check and for
        // the next turn.
        state.searchQuery = std::string();
        rows.publish({});
        EXPECT_EQ(accessibleTexts(*view), Texts{"No apps exceed your CPU or RAM limit now"}) << reduced;
    }
}

TEST_F(ProcessListViewTest, TheEmptyListsMessageLiesWhereItIsDrawn) {
    rows.publish({});
    auto view = make(true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view.get()));
    QAccessibleInterface* message = QAccessible::queryAccessibleInterface(view.get())->child(0);
    ASSERT_NE(message, nullptr);
    // An accessible rect is in screen coordinates; the grabbed pixels are in the view's, so the
    // corner is mapped back.
    const QRect area(view->mapFromGlobal(message->rect().topLeft()), message->rect().size());
    EXPECT_FALSE(message->state().invisible);

    // Every pixel of the drawn message lies inside the element, and the element has pixels of it.
    const QImage drawn = view->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // The corner pixel stands for the background, and whatever differs from it counts as part of
    // the message.
    const QRgb background = drawn.pixel(0, 0);
    int inside = 0;
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (drawn.pixel(x, y) != background) {
                ASSERT_TRUE(area.contains(x, y)) << x << "," << y;
                ++inside;
            }
        }
    }
    // Without this a blank picture would pass, as the loop would have met no pixel to check.
    EXPECT_GT(inside, 0);
}

} // namespace
} // namespace sorv
