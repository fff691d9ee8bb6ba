#pragma once

#include <optional>
#include <string>
#include <string_view>

// The settings all of KDE's programs share (`kdeglobals`), read as KConfig cascades them: the user's file
// (in $XDG_CONFIG_HOME, else ~/.config) over the system's (in each folder of $XDG_CONFIG_DIRS, else
// /etc/xdg). Read afresh at each call, so that a change in Plasma's settings counts at once.
namespace sorv::platform::KdeGlobals {

// The text of `key` in `group`, from the first file that has it, as given last there; nothing where none
// does.
std::optional<std::string> value(std::string_view group, std::string_view key);

// A setting that is on or off, as KConfig reads it: off for "false", "no", "off" and "0" (in any case), on
// for any other text; nothing where no file has it.
std::optional<bool> flag(std::string_view group, std::string_view key);

} // namespace sorv::platform::KdeGlobals
