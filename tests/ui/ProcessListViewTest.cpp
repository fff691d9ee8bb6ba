/*
 * Checks the text a process list shows in place of rows: its wording follows the search query, and
 * its opacity target follows whether there are rows. The fixture builds the view over a fake row
 * source and a shared popover state. Each test then changes one of those while the view is alive
 * and reads the view's answer.
 */
#include "ui/ProcessListView.h"

#include "app/popover/PopoverState.h"
#include "common/ManualScheduler.h"
#include "platform/UserDefaults.h"
#include "ui/ListedRows.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace sorv {
namespace {

class ProcessListViewTest : public ::testing::Test {
protected:
    std::unique_ptr<ProcessListView> make(bool reduceMotion) {
        ProcessListView::Environment env;
        env.clock = clock;
        env.schedule = scheduler.function();
        env.reduceMotion = [reduceMotion] { return reduceMotion; };
        auto view = std::make_unique<ProcessListView>(rows, state, env);
        view->resize(330, 148);
        view->show();
        return view;
    }

    // Declared first and so destroyed last: the settings file's folder outlives the defaults that
    // use it.
    QTemporaryDir dir;
    std::shared_ptr<platform::UserDefaults> defaults =
        std::make_shared<platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    PopoverState state{defaults};
    test::ListedRows rows;
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler{*clock};
};

TEST_F(ProcessListViewTest, ThePlaceholderQuotesTheSearchAsTyped) {
    auto view = make(true);
    EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now");
    // The spaces are kept in the quoted text; only a query of nothing but spaces counts as no
    // search.
    state.searchQuery = std::string("  zz ");
    EXPECT_EQ(view->shownPlaceholder(), "No process matches “  zz ”");
    state.searchQuery = std::string("   ");
    EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now")
        << "a blank search does not search";
}

TEST_F(ProcessListViewTest, ThePlaceholderFadesOutUnderArrivingRowsKeepingItsText) {
    for (const bool reduced : {false, true}) {
        // The row source is shared by both passes, so each starts from an empty list before its
        // view is built.
        rows.publish({});
        auto view = make(reduced);
        EXPECT_EQ(view->placeholderOpacityTarget(), 1) << reduced;

        rows.publish({test::namedRow(1)});
        EXPECT_EQ(view->placeholderOpacityTarget(), 0) << reduced;
        EXPECT_EQ(view->shownPlaceholder(), "No apps exceed your CPU or RAM limit now")
            << "the fading placeholder keeps its words";

        rows.publish({});
        EXPECT_EQ(view->placeholderOpacityTarget(), 1) << reduced;
    }
}

} // namespace
} // namespace sorv
