/*
 * Maps one key press and its context to a list action, keeping no state. The order of the checks
 * carries the rules: place and modifiers first, then the keys that also work during a search, then
 * the letters.
 */
#include "ui/list/ListKeyDecision.h"

namespace sorv::ListKeyDecision {

ListKeyAction decide(const ListKeyPress& press, const ListKeyContext& context) {
    if (!context.panelIsOpen || !context.isInPanel) {
        return ListKeyAction::pass;
    }
    // Control stands for Command, Alt for Option; Meta is the desktop's own. Shift and the keypad do not
    // make another key here.
    if (press.modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        return ListKeyAction::pass;
    }
    switch (press.key) {
    case Qt::Key_Up:
        return ListKeyAction::selectPrevious;
    case Qt::Key_Down:
        return ListKeyAction::selectNext;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Without a selected row the press is left for others to handle.
        return context.hasSelectedRow ? ListKeyAction::open : ListKeyAction::pass;
    default:
        break;
    }
    // While the search is edited, letters and spaces are text for it.
    if (context.isSearchEditing || !context.hasSelectedRow || context.selectedIsTemperatureRow ||
        press.text.isEmpty()) {
        return ListKeyAction::pass;
    }
    // Compares the typed text rather than the key code, so the keyboard layout decides and a
    // capital K counts as k.
    const QString characters = press.text.toLower();
    if (characters == QLatin1String("p") || characters == QLatin1String(" ")) {
        return ListKeyAction::togglePause;
    }
    if (characters == QLatin1String("k")) {
        return ListKeyAction::kill;
    }
    if (characters == QLatin1String("r")) {
        return ListKeyAction::restart;
    }
    if (characters == QLatin1String("s")) {
        return ListKeyAction::save;
    }
    return ListKeyAction::pass;
}

} // namespace sorv::ListKeyDecision
