#pragma once

#include "update/UpdateError.h"

#include <QByteArray>

#include <optional>
#include <string>

namespace sorv::update_installer {

// True when the executable exists, may be written and its folder lets a new file be renamed over it.
bool canReplace(const std::string& executablePath);

// Writes contents to a new file in the executable's folder with the executable's permission bits and renames
// it over the executable in one step, so that the path always names a whole program. An executable the user
// may not write is refused. On failure the executable is left as it was and the error says why; nothing on
// success.
std::optional<UpdateError> replaceExecutable(const std::string& executablePath, const QByteArray& contents);

} // namespace sorv::update_installer
