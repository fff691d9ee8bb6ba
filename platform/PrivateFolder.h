#pragma once

#include <QString>

#include <optional>

namespace sorv::platform {

// A folder of this user's that nobody else may enter, list or write to: $XDG_RUNTIME_DIR when it is
// one; otherwise "sorv-<uid>" under the temporary folder, made with those rights or already so;
// nothing when neither holds.
std::optional<QString> privateFolder();

} // namespace sorv::platform
