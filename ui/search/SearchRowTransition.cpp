#include "ui/search/SearchRowTransition.h"

#include "ui/kit/ContentHeights.h"

#include <algorithm>
#include <cmath>

namespace sorv {

SearchRowFrame SearchRowTransition::frame(double progress) {
    const double p = std::isnan(progress) ? 0.0 : std::clamp(progress, 0.0, 1.0);
    // The row and its padding, the divider excluded: out of sight above the place at the start.
    constexpr double travel = ContentHeights::searchRowHeight - ContentHeights::dividerHeight;
    return {ContentHeights::searchRowHeight * p, -travel * (1 - p), p};
}

} // namespace sorv
