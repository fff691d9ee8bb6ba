#pragma once

#include <QPointF>
#include <QRectF>

#include <optional>
#include <vector>

namespace sorv {

// One minute per entry, oldest first; an empty entry is a minute without data.
using HistoryValues = std::vector<std::optional<double>>;

// The sparkline's geometry: each run of consecutive values becomes one polyline, an empty entry breaks
// the line, and a lone value becomes a single point (drawn as a dot by the round cap).
class CPUHistoryShape {
public:
    explicit CPUHistoryShape(HistoryValues values);

    // Leading empty entries are dropped so the line starts on the left edge; inner and trailing ones
    // keep their slots.
    static HistoryValues trimmed(const HistoryValues& values);

    const HistoryValues& values() const { return values_; }
    // The runs within `rect`, 0 % on its bottom edge and 100 % on its top; nothing for fewer than two
    // entries.
    std::vector<std::vector<QPointF>> segments(const QRectF& rect) const;

private:
    HistoryValues values_;
};

} // namespace sorv
