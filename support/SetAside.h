#pragma once

#include <string>
#include <string_view>

namespace sorv {

// What Sorv does with a stored file (or stored value) it cannot use: keeps it beside itself under the
// same name with ".damaged" appended, replacing an older one, and says so in one line on stderr, so that
// nothing the user had is thrown away without a word and the next start begins afresh.
namespace setAside {

inline constexpr std::string_view suffix = ".damaged";

// The name a set-aside file or value takes.
std::string asideName(std::string_view name);

// Renames the file at `path` to asideName(path) and says why. False when the file could not be moved
// (the line then says so as well).
bool file(const std::string& path, std::string_view reason);

// The line for something set aside by its owner (a stored setting, say): `what` cannot be used for
// `reason` and is kept as `aside`.
void report(std::string_view what, std::string_view aside, std::string_view reason);

} // namespace setAside

} // namespace sorv
