#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The settings all of KDE's programs share (`kdeglobals`), read as KConfig cascades them: from the least
// important file to the most, that is the last folder of $XDG_CONFIG_DIRS (else /etc/xdg) to the first, then
// the user's ($XDG_CONFIG_HOME, else ~/.config). A later file's entry, or a later one in the same file,
// replaces an earlier one, unless the earlier was locked with "[$i]": on its key (`Key[$i]=`), on its group's
// header (`[Group][$i]`, which also refuses the group's entries in every later file) or on a line of its own
// (which locks every group after it in that file, and leaves the later files unread). Only a regular file of
// at most `largestFile` bytes counts; anything else at a file's place is read as holding nothing. Read
// afresh at each call, so that a change in Plasma's settings counts at once.
namespace sorv::platform::KdeGlobals {

// A real kdeglobals holds a few KB: a larger file is not one, and is not worth the main thread's time.
inline constexpr std::size_t largestFile = 64 * 1024;

// The text of `key` in `group` that the cascade leaves; nothing where no file gives it, or where the last to
// speak of it deletes it (`Key[$d]`).
std::optional<std::string> value(std::string_view group, std::string_view key);

// A setting that is on or off, as KConfig reads it: off for "false", "no", "off" and "0" (in any case), on
// for any other text; nothing where the cascade leaves no value.
std::optional<bool> flag(std::string_view group, std::string_view key);

// Whether something other than a regular file or a folder stands at one of the cascade's places: a FIFO, a
// device or a socket, or a link to one. Qt's own KDE theme reads every kdeglobals whole, and waits on it,
// while the application starts.
bool hasSpecialFile();

} // namespace sorv::platform::KdeGlobals
