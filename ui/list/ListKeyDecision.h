#pragma once

#include <QString>
#include <Qt>

namespace sorv {

// What a key press in the panel does to the process list.
enum class ListKeyAction { pass, selectPrevious, selectNext, open, togglePause, kill, restart, save };

// One key press as the list's key filter sees it.
struct ListKeyPress {
    int key = 0;
    Qt::KeyboardModifiers modifiers;
    QString text;
};

// Where the press happened and what the list has selected.
struct ListKeyContext {
    bool panelIsOpen = false;
    bool isInPanel = false;
    bool isSearchEditing = false;
    bool hasSelectedRow = false;
    bool selectedIsTemperatureRow = false;
};

namespace ListKeyDecision {
// Anything but `pass` consumes the press, also where the action then does nothing.
ListKeyAction decide(const ListKeyPress& press, const ListKeyContext& context);
} // namespace ListKeyDecision

} // namespace sorv
