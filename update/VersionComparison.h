#pragma once

#include <compare>
#include <string_view>

namespace sorv {

// Orders version strings as people read them: runs of digits compare as numbers (1.10 is after 1.9),
// missing trailing numbers count as zero (1.0 equals 1.0.0), and a release is after its own
// pre-releases (1.0 is after 1.0b2).
std::strong_ordering compareVersions(std::string_view a, std::string_view b);

// Whether a version can be ordered at all: it holds at least one number.
bool isReadableVersion(std::string_view version);

} // namespace sorv
