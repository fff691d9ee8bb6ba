/*
 * Checks the search row from its focus rule and layout up to its binding to the panel's state.
 * Typing writes the query into the state and a query set there replaces the text, while Esc and
 * the X both clear the query and hide the search. A focus request is a flag in the state: the row
 * serves it when the event loop next runs, and clears it whether or not the field could take the
 * focus. Key handling is observed through a host window that records what the row lets through.
 */
#include "ui/search/SearchRowView.h"

#include "panel/PopoverState.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTest>

#include <string>
#include <vector>

namespace sorv {
namespace {

TEST(SearchRowView, IsEditingExactlyWhileASearchFieldHasTheWindowsFocus) {
    QWidget window;
    auto* row = new SearchRowView(&window);
    auto* otherRow = new SearchRowView(&window);
    auto* otherField = new QLineEdit(&window);
    auto* list = new QListWidget(&window);
    // A line edit inside a search row, but not directly.
    auto* nested = new QWidget(row);
    auto* nestedField = new QLineEdit(nested);

    EXPECT_FALSE(SearchRowView::isEditing(&window)) << "nothing has the focus";
    EXPECT_FALSE(SearchRowView::isEditing(nullptr));

    window.show();
    struct Case {
        QWidget* focus;
        bool editing;
    };
    const Case cases[] = {
        {row->field(), true}, {otherField, false},  {otherRow->field(), true},
        {list, false},        {nestedField, false}, {&window, false},
    };
    for (const Case& c : cases) {
        c.focus->setFocus();
        // A window remembers its focus widget even while it is not the active one, so this needs
        // no wait for activation.
        ASSERT_EQ(window.focusWidget(), c.focus);
        EXPECT_EQ(SearchRowView::isEditing(&window), c.editing) << c.focus->metaObject()->className();
        // Any widget of the window stands for its window.
        EXPECT_EQ(SearchRowView::isEditing(list), c.editing);
    }

    // The row hidden while its window was hidden: the window still names the field as its focus.
    row->field()->setFocus();
    // The window has to go first: hiding a row that holds the focus in a shown window makes Qt
    // move the focus on, and the field would no longer be the window's focus widget.
    window.hide();
    row->hide();
    window.show();
    ASSERT_EQ(window.focusWidget(), row->field());
    EXPECT_FALSE(SearchRowView::isEditing(&window)) << "the row is hidden";
    row->show();

    row->field()->setFocus();
    row->field()->clearFocus();
    EXPECT_FALSE(SearchRowView::isEditing(&window)) << "the field lost the focus";
    row->field()->setFocus();
    delete row;
    EXPECT_FALSE(SearchRowView::isEditing(&window)) << "the row was removed";
}

TEST(SearchRowView, TheFieldRunsToTheXWhichSitsFlushRightBothCentred) {
    struct Case {
        QSizeF row;
        double fieldHeight;
        QRectF field, button;
    };
    // The button is 20 wide with a gap of 6, so a row of 298 leaves the field 298 - 26 = 272. The
    // field's height is rounded up, 15.2 to 16, and its top is (20 - 16) / 2 = 2. In a row only 20
    // wide the field shrinks to 0 and the button starts at 6, running past the row's end. The
    // button's top keeps its fraction, as the 0.5 in the row 21 high shows.
    const Case cases[] = {
        {{298, 20}, 15.2, {0, 2, 272, 16}, {278, 0, 20, 20}},
        {{20, 20}, 15.2, {0, 2, 0, 16}, {6, 0, 20, 20}},
        {{100, 21}, 15, {0, 3, 74, 15}, {80, 0.5, 20, 20}},
        {{100, 30}, 16.5, {0, 7, 74, 17}, {80, 5, 20, 20}}, // (30 - 17) / 2 = 6.5 rounds away from zero
    };
    for (const Case& c : cases) {
        const auto frames = SearchRowView::frames(c.row, c.fieldHeight);
        EXPECT_EQ(frames.field, c.field) << c.row.width() << "x" << c.row.height();
        EXPECT_EQ(frames.dismissButton, c.button) << c.row.width() << "x" << c.row.height();
    }

    SearchRowView row;
    row.resize(298, 20);
    row.show();
    EXPECT_EQ(row.field()->geometry().left(), 0);
    EXPECT_EQ(row.field()->geometry().width(), 272);
    EXPECT_EQ(row.dismissButton()->geometry(), QRect(278, 0, 20, 20));
    EXPECT_EQ(row.dismissButton()->accessibleName(), "Hide search");
    EXPECT_EQ(row.field()->placeholderText(), "Search processes");
}

// Keeps the keys that reach the row's host.
class Host : public QWidget {
public:
    std::vector<int> keys;

protected:
    // Qt passes a key on to the parent when the child ignores it, so the list holds just what the
    // row did not consume.
    void keyPressEvent(QKeyEvent* event) override { keys.push_back(event->key()); }
};

// A search row bound to a panel state, in a shown and active window.
class BoundSearchRow : public ::testing::Test {
protected:
    // The settings file lies in the temporary directory, so dir must be declared before state. The
    // window follows both and is destroyed, with the row it owns, while the state the row is bound
    // to still exists.
    BoundSearchRow() : state(std::make_shared<platform::UserDefaults>(dir.filePath("s.ini").toStdString())) {
        state.isSearchRevealed = true;
        window.resize(330, 40);
        row = new SearchRowView(state, &window);
        row->setGeometry(16, 10, 298, 20);
        window.show();
        window.activateWindow();
        // An EXPECT, because the ASSERT macros return early and cannot be used in a constructor.
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }

    QTemporaryDir dir;
    PopoverState state;
    Host window;
    SearchRowView* row = nullptr;
};

TEST_F(BoundSearchRow, TypingWritesTheQueryAndAQuerySetFromOutsideReplacesTheText) {
    std::vector<std::string> written;
    const auto subscription = state.searchQuery.onAssign([&](const std::string& q) { written.push_back(q); });
    row->field()->setFocus();
    QTest::keyClicks(row->field(), "abc");
    // One write for each key: the query coming back to the field does not cause a second.
    EXPECT_EQ(written, (std::vector<std::string>{"a", "ab", "abc"}));
    EXPECT_EQ(row->field()->cursorPosition(), 3) << "the echo leaves the caret alone";

    state.searchQuery = "";
    EXPECT_EQ(row->field()->text(), "");
}

TEST_F(BoundSearchRow, EscWhileTypingDismissesTheSearchAndGoesNoFurther) {
    row->field()->setFocus();
    QTest::keyClicks(row->field(), "fire");
    // Stays empty if the reveal flag is not assigned, so the check against true fails for a
    // missing dismissal as well as for a focus given up too early.
    std::optional<bool> editingWhenDismissed;
    const auto subscription = state.isSearchRevealed.onAssign(
        [&](bool revealed) { editingWhenDismissed = !revealed ? SearchRowView::isEditing(&window) : false; });

    QTest::keyClick(row->field(), Qt::Key_Escape);
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_EQ(editingWhenDismissed, true) << "the panel's own Esc handling must leave it to the row";
    EXPECT_TRUE(window.keys.empty()) << "Esc is consumed";

    QTest::keyClick(row->field(), Qt::Key_Return);
    EXPECT_EQ(window.keys, (std::vector<int>{Qt::Key_Return})) << "Return is not the row's";
}

TEST_F(BoundSearchRow, TheXDismissesTheSearch) {
    state.searchQuery = "fire";
    QTest::mouseClick(row->dismissButton(), Qt::LeftButton);
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_EQ(row->field()->text(), "");
}

TEST_F(BoundSearchRow, AFocusRequestIsServedOneTurnLaterAndThenCleared) {
    auto* other = new QLineEdit(&window);
    other->show();
    other->setFocus();
    state.requestSearchFocus = true;
    EXPECT_EQ(window.focusWidget(), other) << "not yet";
    EXPECT_TRUE(state.requestSearchFocus());

    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), row->field());
    EXPECT_TRUE(SearchRowView::isEditing(&window));
    EXPECT_FALSE(state.requestSearchFocus());
}

TEST_F(BoundSearchRow, ARequestWhileTheRowIsNotShownFocusesNothingAndIsStillCleared) {
    auto* other = new QLineEdit(&window);
    other->show();
    other->setFocus();
    row->hide();
    state.requestSearchFocus = true;
    QCoreApplication::processEvents();
    EXPECT_NE(window.focusWidget(), row->field());
    EXPECT_FALSE(state.requestSearchFocus());
}

TEST_F(BoundSearchRow, ARowMadeWithARequestPendingTakesTheFocusOnceShown) {
    // A child made in a window already shown stays hidden until show is called, so the new row
    // meets the request before it can take the focus.
    delete row;
    state.requestSearchFocus = true;
    row = new SearchRowView(state, &window);
    row->setGeometry(16, 10, 298, 20);
    EXPECT_EQ(row->field()->text(), "");
    row->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(window.focusWidget(), row->field());
    EXPECT_FALSE(state.requestSearchFocus());

    // Gone before its turn, a row leaves no request behind.
    state.requestSearchFocus = true;
    // No events run between the request and this check, so deleting the row must itself clear the
    // flag.
    delete row;
    row = nullptr;
    EXPECT_FALSE(state.requestSearchFocus());
}

} // namespace
} // namespace sorv
