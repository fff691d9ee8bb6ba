#pragma once

#include <QRectF>
#include <QSizeF>

namespace sorv {

// Where a coach mark's bubble hangs under the view it marks, in desktop coordinates (y growing
// downward): 3 points below the view, its arrow over the view's centre, and at least 8 points inside the
// left and right edges of the window the view is in unless the bubble is too wide for that; then it
// starts 8 points inside the left edge.
struct CoachMarkPlacement {
    static constexpr double gap = 3;
    static constexpr double edgeMargin = 8;
    // The arrow's tip from the bubble's left edge when nothing pushes the bubble, and its nearest to
    // either end.
    static constexpr double preferredArrowInset = 20;
    static constexpr double minArrowInset = 15;

    QRectF frame;
    double arrowInset = preferredArrowInset;

    static CoachMarkPlacement below(const QRectF& anchor, const QRectF& parentWindow, QSizeF bubble);
};

} // namespace sorv
