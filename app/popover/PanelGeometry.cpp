/*
 * Works out the floating panel's heights and position by arithmetic alone, keeping no state. A
 * panel is its card plus `margin` on every side, so heights add the margin twice, while positions
 * shift by it once to line up the card's edge instead of the window's. anchorOrigin needs the
 * finished panel size, margins included.
 */
#include "app/popover/PanelGeometry.h"

#include "app/popover/PopoverCanvas.h"

#include <algorithm>
#include <cmath>

namespace sorv::PanelGeometry {
namespace {

constexpr int margin = PopoverCanvas::margin;
constexpr int autoAttachedHeight = 404;
constexpr double shortestAttachedCard = 380;

// QRect's right() and bottom() are the last pixel inside; these are the edges.
int rightEdge(const QRect& r) {
    return r.x() + r.width();
}
int bottomEdge(const QRect& r) {
    return r.y() + r.height();
}

// The icon's centre decides first, so an icon lying across two screens goes to the one holding its
// middle; mere overlap counts only when no screen has the centre. The result points into
// `screens`.
const ScreenArea* screenOfIcon(const QRect& icon, const std::vector<ScreenArea>& screens) {
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.contains(icon.center())) {
            return &screen;
        }
    }
    for (const ScreenArea& screen : screens) {
        if (screen.geometry.intersects(icon)) {
            return &screen;
        }
    }
    return nullptr;
}

} // namespace

int attachedHeight(const std::optional<double>& userHeight) {
    if (!userHeight) {
        return autoAttachedHeight;
    }
    return static_cast<int>(std::lround(std::max(*userHeight, shortestAttachedCard))) + 2 * margin;
}

double detachedHeight(double contentHeight) {
    // The two cases meet: a card of 700 gives 724, which is resizingHeight, and a card of 900
    // stays at 724.
    return contentHeight > largestDetachedCard ? resizingHeight : contentHeight + 2 * margin;
}

QRectF cardRect(const QRect& panelFrame, double contentHeight) {
    return {static_cast<double>(panelFrame.x() + margin), static_cast<double>(panelFrame.y() + margin),
            static_cast<double>(panelFrame.width() - 2 * margin), contentHeight};
}

std::optional<QPoint> anchorOrigin(const QRect& iconFrame, const std::vector<ScreenArea>& screens,
                                   const QSize& size) {
    const ScreenArea* iconScreen = iconFrame.isEmpty() ? nullptr : screenOfIcon(iconFrame, screens);
    const ScreenArea* screen =
        iconScreen != nullptr ? iconScreen : (screens.empty() ? nullptr : &screens.front());
    if (screen == nullptr) {
        return std::nullopt;
    }
    const QRect& v = screen->available;
    const int w = size.width();
    const int h = size.height();
    if (iconScreen == nullptr) {
        return QPoint(rightEdge(v) - w - 8 + margin, v.y() + 4 - margin);
    }
    // With an icon ending at 1824 and an area ending at 1920, a panel 354 wide goes to x = 1516,
    // its card ending at 1858. The left bound is applied last, so it wins in an area too narrow
    // for both.
    const int x = std::max(std::min(rightEdge(iconFrame) + 34 - w + margin, rightEdge(v) - w - 2 + margin),
                           v.x() + 4 - margin);
    // A panel taller than the area gives up its top rather than reach below the area's bottom.
    const int y = std::min(bottomEdge(iconFrame) - margin, bottomEdge(v) - h);
    return QPoint(x, y);
}

} // namespace sorv::PanelGeometry
