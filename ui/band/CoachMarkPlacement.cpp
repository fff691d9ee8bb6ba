#include "ui/band/CoachMarkPlacement.h"

#include <algorithm>

namespace sorv {

CoachMarkPlacement CoachMarkPlacement::below(const QRectF& anchor, const QRectF& parentWindow,
                                             QSizeF bubble) {
    const double w = bubble.width();
    const double leftmost = parentWindow.left() + edgeMargin;
    const double x = std::min(std::max(anchor.center().x() - preferredArrowInset, leftmost),
                              std::max(leftmost, parentWindow.right() - edgeMargin - w));
    const double arrowInset = std::min(w - minArrowInset, std::max(minArrowInset, anchor.center().x() - x));
    return {QRectF(x, anchor.bottom() + gap, w, bubble.height()), arrowInset};
}

} // namespace sorv
