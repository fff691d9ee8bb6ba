#pragma once

#include <string>

namespace sorv::platform {

// The folder Sorv keeps its files in: $XDG_DATA_HOME/Sorv (default ~/.local/share/Sorv).
// Created on first use; an empty string when no folder can be made.
std::string dataFolder();

} // namespace sorv::platform
