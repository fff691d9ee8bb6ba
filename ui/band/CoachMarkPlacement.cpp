/*
 * Works out a bubble's frame and arrow position from its anchor, its parent window and the room
 * allowed; below() is place() with bounds too wide to matter.
 */
#include "ui/band/CoachMarkPlacement.h"

#include <algorithm>
#include <limits>

namespace sorv {

CoachMarkPlacement CoachMarkPlacement::below(const QRectF& anchor, const QRectF& parentWindow,
                                             QSizeF bubble) {
    constexpr double far = std::numeric_limits<int>::max() / 4.0;
    return place(anchor, parentWindow, bubble, Room{QRectF(-far, -far, 2 * far, 2 * far), false});
}

CoachMarkPlacement CoachMarkPlacement::place(const QRectF& anchor, const QRectF& parentWindow, QSizeF bubble,
                                             const Room& room, double margin) {
    const double w = bubble.width();
    const double h = bubble.height();
    const double leftmost = parentWindow.left() + edgeMargin;
    const double wanted = std::min(std::max(anchor.center().x() - preferredArrowInset, leftmost),
                                   std::max(leftmost, parentWindow.right() - edgeMargin - w));
    const QRectF area = room.area.adjusted(margin, margin, -margin, -margin);
    // The area's left edge is applied last and so wins: a bubble 240 wide in an area from 0 to 200
    // gets x 0, not -40.
    const double x = std::max(std::min(wanted, area.right() - w), area.left());
    // Measured from the final x, so the arrow keeps aiming at the anchor's centre after the bubble
    // was shifted, as far as minArrowInset lets it.
    const double arrowInset = std::min(w - minArrowInset, std::max(minArrowInset, anchor.center().x() - x));
    const double hanging = room.above ? anchor.top() - gap - h : anchor.bottom() + gap;
    const double y = std::max(std::min(hanging, area.bottom() - h), area.top());
    return {QRectF(x, y, w, h), arrowInset, room.above};
}

} // namespace sorv
