#include "ui/SearchRowView.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>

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
        ASSERT_EQ(window.focusWidget(), c.focus);
        EXPECT_EQ(SearchRowView::isEditing(&window), c.editing) << c.focus->metaObject()->className();
        // Any widget of the window stands for its window.
        EXPECT_EQ(SearchRowView::isEditing(list), c.editing);
    }

    // The row hidden while its window was hidden: the window still names the field as its focus.
    row->field()->setFocus();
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

} // namespace
} // namespace sorv
