/*
 * Works out the list area's height, either from the number of rows or from the card height the
 * user chose.
 */
#include "ui/kit/ContentHeights.h"

#include <algorithm>
#include <cmath>

namespace sorv::ContentHeights {

double autoHeight(std::int64_t displayedRowCount) {
    const auto n = static_cast<double>(std::clamp<std::int64_t>(displayedRowCount, 1, 3));
    // Three rows give 36 * 3 + 10 * 2 + 12 + 8 = 148; none or one gives 56.
    return rowHeight * n + rowSpacing * (n - 1) + listTopPadding + listBottomPadding;
}

double listHeight(std::optional<double> userHeight, double bandHeight, bool isSearchRevealed,
                  std::int64_t displayedRowCount) {
    if (!userHeight) {
        return autoHeight(displayedRowCount);
    }
    const double h = *userHeight - (bandHeight + dividerHeight + (isSearchRevealed ? searchRowHeight : 0));
    return std::isnan(h) || h < minimumListHeight ? minimumListHeight : h;
}

} // namespace sorv::ContentHeights
