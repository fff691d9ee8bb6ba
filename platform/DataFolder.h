#pragma once

#include <string>

namespace sorv::platform {

// The folder Sorv keeps its files in: $XDG_DATA_HOME/Sorv (default ~/.local/share/Sorv). Where those
// give no folder Sorv can make and write (HOME unset, say), "Sorv" in the user's private folder
// (privateFolder()). Created on first use; an empty string only when no folder can be made at all.
std::string dataFolder();

} // namespace sorv::platform
