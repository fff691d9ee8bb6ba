/*
 * Checks the table that turns a key press and the state of the panel into one list action, or into
 * pass when the key is not for the list. Arrows work with or without a selection and while
 * editing, Return needs a selected row, and the letters and Space also need the text field to be
 * out of use and the row not to be the temperature row. The cases run through a single pure
 * decision, so their order doesn't matter.
 */
#include "ui/list/ListKeyDecision.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

TEST(ListKeyDecision, KeysOfThePanelDriveTheList) {
    using A = ListKeyAction;
    // The flags are positional: panel open, its window being the one concerned, editing text, a
    // row selected, and that row being the temperature row. Each context differs from the first in
    // only one or two of them.
    const ListKeyContext selected{true, true, false, true, false};
    const ListKeyContext none{true, true, false, false, false};
    const ListKeyContext editing{true, true, true, true, false};
    const ListKeyContext editingNone{true, true, true, false, false};
    const ListKeyContext temperature{true, true, false, true, true};
    const ListKeyContext closed{false, true, false, true, false};
    const ListKeyContext otherWindow{true, false, false, true, false};
    struct Case {
        const char* what;
        ListKeyPress press;
        ListKeyContext context;
        ListKeyAction action;
    };
    // Default-constructed modifiers are empty. The keypad modifier is accepted on arrows and
    // Enter, and Shift on a letter, while Control, Alt and Meta make the key pass.
    const Qt::KeyboardModifiers plain;
    const Case cases[] = {
        {"down", {Qt::Key_Down, plain, {}}, selected, A::selectNext},
        {"up", {Qt::Key_Up, plain, {}}, none, A::selectPrevious},
        {"keypad up", {Qt::Key_Up, Qt::KeypadModifier, {}}, none, A::selectPrevious},
        {"arrows while editing", {Qt::Key_Down, plain, {}}, editing, A::selectNext},
        {"return", {Qt::Key_Return, plain, "\r"}, selected, A::open},
        {"keypad enter", {Qt::Key_Enter, Qt::KeypadModifier, "\r"}, selected, A::open},
        {"return on the temperature row", {Qt::Key_Return, plain, "\r"}, temperature, A::open},
        {"return without a selection", {Qt::Key_Return, plain, "\r"}, none, A::pass},
        {"return while editing", {Qt::Key_Return, plain, "\r"}, editing, A::open},
        {"return while editing, nothing selected", {Qt::Key_Return, plain, "\r"}, editingNone, A::pass},
        {"p", {Qt::Key_P, plain, "p"}, selected, A::togglePause},
        {"shift p", {Qt::Key_P, Qt::ShiftModifier, "P"}, selected, A::togglePause},
        {"space", {Qt::Key_Space, plain, " "}, selected, A::togglePause},
        {"k", {Qt::Key_K, plain, "k"}, selected, A::kill},
        {"r", {Qt::Key_R, plain, "r"}, selected, A::restart},
        {"s", {Qt::Key_S, plain, "s"}, selected, A::save},
        {"other letter", {Qt::Key_X, plain, "x"}, selected, A::pass},
        {"left arrow", {Qt::Key_Left, plain, {}}, selected, A::pass},
        {"letters reach the field", {Qt::Key_P, plain, "p"}, editing, A::pass},
        {"letters without a selection", {Qt::Key_K, plain, "k"}, none, A::pass},
        {"letters on the temperature row", {Qt::Key_K, plain, "k"}, temperature, A::pass},
        {"space on the temperature row", {Qt::Key_Space, plain, " "}, temperature, A::pass},
        {"control p", {Qt::Key_P, Qt::ControlModifier, "\x10"}, selected, A::pass},
        {"alt down", {Qt::Key_Down, Qt::AltModifier, {}}, selected, A::pass},
        {"control k", {Qt::Key_K, Qt::ControlModifier, "\x0b"}, selected, A::pass},
        {"meta s", {Qt::Key_S, Qt::MetaModifier, "s"}, selected, A::pass},
        {"panel closed", {Qt::Key_Down, plain, {}}, closed, A::pass},
        {"another window", {Qt::Key_P, plain, "p"}, otherWindow, A::pass},
    };
    // The label is printed on failure, as the press and context alone would be hard to tell apart.
    for (const Case& c : cases) {
        EXPECT_EQ(ListKeyDecision::decide(c.press, c.context), c.action) << c.what;
    }
}

} // namespace
} // namespace sorv
