#pragma once

#include <QRectF>
#include <QSizeF>

namespace sorv {

// Where a coach mark's bubble hangs by the view it marks, in desktop coordinates (y growing downward):
// 3 points below the view (or above it, arrow down, where the window it is in opened above the status
// icon), its arrow over the view's centre, and at least 8 points inside the left and right edges of the
// window the view is in unless the bubble is too wide for that; then it starts 8 points inside the left
// edge. Wherever that would leave the room the bubble may take (the screen's usable area, short of the
// status icon), it is moved back inside.
struct CoachMarkPlacement {
    static constexpr double gap = 3;
    static constexpr double edgeMargin = 8;
    // The arrow's tip from the bubble's left edge when nothing pushes the bubble, and its nearest to
    // either end.
    static constexpr double preferredArrowInset = 20;
    static constexpr double minArrowInset = 15;

    // Where the bubble may go, and on which side of the view it opens.
    struct Room {
        QRectF area;
        bool above = false;
    };

    QRectF frame;
    double arrowInset = preferredArrowInset;
    // The bubble lies above the view, its arrow on its bottom edge pointing down.
    bool above = false;

    // Under the view, with no room to keep to.
    static CoachMarkPlacement below(const QRectF& anchor, const QRectF& parentWindow, QSizeF bubble);
    // Inside `room`, with `margin` more around the bubble (where its shadow shows) inside it too; where the
    // room is too small, its left and top edges win.
    static CoachMarkPlacement place(const QRectF& anchor, const QRectF& parentWindow, QSizeF bubble,
                                    const Room& room, double margin = 0);
};

} // namespace sorv
