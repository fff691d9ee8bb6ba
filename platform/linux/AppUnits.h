#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The units a desktop session starts applications in, as systemd names them:
// app[-<launcher>]-<id>[@<random>].service or app[-<launcher>]-<id>-<random>.scope, where <id> is the
// desktop entry's id in unit-name escaping (\xNN).
namespace sorv::platform::appUnits {

// The cgroup path of /proc/PID/cgroup up to and including the unit that runs the process: taken from the
// unified hierarchy, or from systemd's own v1 hierarchy when the unified one is unused.
std::optional<std::string> unitPathIn(std::string_view cgroup);

// The desktop ids a unit name may stand for, most likely first: the name without "app-", its suffix and
// random part, then the same without its first word (the launcher's). An id that would name another
// folder is left out.
std::vector<std::string> desktopIdCandidates(std::string_view unit);

// The last element of a path.
std::string_view lastElement(std::string_view path);

// Unit-name escaping of one dash-free part: '-' and anything unusual become \xNN.
std::string escapedUnitPart(std::string_view text);

} // namespace sorv::platform::appUnits
