#pragma once

#include <cstdint>
#include <optional>

namespace sorv {

// The heights of the panel content's list area, in points.
namespace ContentHeights {
constexpr double rowHeight = 36;
constexpr double rowSpacing = 10;
constexpr double listTopPadding = 12;
constexpr double listBottomPadding = 8;
constexpr double dividerHeight = 1;
// The search row with its divider.
constexpr double searchRowHeight = 35;
constexpr double minimumListHeight = 60;
constexpr double searchPullDistance = 34;

// Follows the row count, held to one to three rows: more rows scroll.
double autoHeight(std::int64_t displayedRowCount);
// What the user's card height leaves below the band and the search row; the auto height without one.
double listHeight(std::optional<double> userHeight, double bandHeight, bool isSearchRevealed,
                  std::int64_t displayedRowCount);
} // namespace ContentHeights

} // namespace sorv
