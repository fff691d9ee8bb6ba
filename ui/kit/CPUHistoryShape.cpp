/*
 * Turns a history of percentages into polylines. The constructor drops the leading gap once, and
 * segments maps the remaining entries onto a rectangle at each call, so the stored values depend
 * on no size.
 */
#include "ui/kit/CPUHistoryShape.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

CPUHistoryShape::CPUHistoryShape(HistoryValues values) : values_(trimmed(values)) {}

HistoryValues CPUHistoryShape::trimmed(const HistoryValues& values) {
    const auto first =
        std::find_if(values.begin(), values.end(), [](const auto& v) { return v.has_value(); });
    // With no value at all, `first` is the end and the result is empty.
    return HistoryValues(first, values.end());
}

std::vector<std::vector<QPointF>> CPUHistoryShape::segments(const QRectF& rect) const {
    std::vector<std::vector<QPointF>> runs;
    const std::size_t n = values_.size();
    if (n < 2) {
        return runs;
    }
    // Five entries over a width of 44 lie 11 apart, from the left edge to the right. An empty
    // entry still takes its step.
    const double stepX = rect.width() / static_cast<double>(n - 1);
    std::vector<QPointF> pending;
    const auto flush = [&] {
        if (!pending.empty()) {
            runs.push_back(std::move(pending));
            pending.clear();
        }
    };
    for (std::size_t i = 0; i < n; ++i) {
        if (!values_[i]) {
            flush();
            continue;
        }
        const double v = *values_[i];
        // Not-a-number fails both comparisons and lands on the bottom edge.
        const double fraction = v > 0 ? std::min(v / 100.0, 1.0) : 0.0;
        pending.emplace_back(rect.left() + static_cast<double>(i) * stepX,
                             rect.bottom() - fraction * rect.height());
    }
    flush();
    return runs;
}

} // namespace sorv
