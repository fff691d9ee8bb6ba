#pragma once

#include <optional>
#include <string>

namespace sorv::platform {

// The machine's serial number: the firmware's product serial where it can be read (usually only
// by root), else the machine id. Nothing when neither can be read. `root` is "/" but in tests.
std::optional<std::string> machineSerialNumber(const std::string& root = "/");

} // namespace sorv::platform
