#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>

#include <optional>
#include <vector>

// Sizes and places of the floating panel, in device-independent pixels with y growing downwards.
namespace sorv::PanelGeometry {

// The panel's height while the resize edge is dragged, and the detached panel's largest.
constexpr int resizingHeight = 724;
// The tallest card a detached panel follows; a taller one is cut at the panel's bottom.
constexpr double largestDetachedCard = 700;

// One screen: all of it, and the part windows may use (without panels and docks).
struct ScreenArea {
    QRect geometry;
    QRect available;
};

// The attached panel's height: the card of the user's height, but never shorter than 380, plus the margin.
int attachedHeight(const std::optional<double>& userHeight);
// The detached panel's height for a card of `contentHeight`.
double detachedHeight(double contentHeight);
// The card inside a panel at `panelFrame`, as high as its content.
QRectF cardRect(const QRect& panelFrame, double contentHeight);

// Where a panel of `size` goes: its card's top edge on the status icon's bottom edge and its right edge
// 34 to the right of the icon's, kept inside the screen's usable area; at the area's top right when the
// icon frame is empty or on no screen. Nothing without a screen. The first screen is the primary one.
std::optional<QPoint> anchorOrigin(const QRect& iconFrame, const std::vector<ScreenArea>& screens,
                                   const QSize& size);

} // namespace sorv::PanelGeometry
