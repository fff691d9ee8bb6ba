#pragma once

#include <QCursor>

#include <optional>
#include <string>

namespace sorv {

// Holds at most one pushed pointer cursor for one owner, so that no view of the panel leaves another
// view's cursor behind. Main thread only.
namespace PanelCursor {

// The same cursor for the same owner is only made current again; anything else replaces the held one.
void show(const QCursor& cursor, const std::string& owner);
// Pops the held cursor only for the owner that pushed it.
void leave(const std::string& owner);
// Pops the held cursor, whoever holds it.
void reset();

std::optional<std::string> owner();

} // namespace PanelCursor

} // namespace sorv
