#pragma once

#include <QPoint>
#include <QRect>
#include <QRectF>
#include <QSize>
#include <QString>

#include <optional>
#include <vector>

// Sizes and places of the floating panel, in device-independent pixels with y growing downwards.
namespace sorv::PanelGeometry {

// The panel's largest height.
constexpr int largestHeight = 724;
// The tallest card a detached panel follows; a taller one is cut at the panel's bottom.
constexpr double largestDetachedCard = 700;

// How a tray host counts the places of the clicks it reports on one screen, where it counts in units of its
// own: its point at the screen's top-left corner, how many of its units make one point, and the
// compositor's name for the screen's output where it tells one.
struct TrayUnits {
    QPoint origin;
    double scale = 1;
    QString output{};
};

// One screen: all of it, the part windows may use (without panels and docks), how many device pixels make
// one of its points, and the tray host's units on it where they are known.
struct ScreenArea {
    QRect geometry;
    QRect available;
    double scale = 1;
    std::optional<TrayUnits> trayUnits{};
};

// The attached panel's height: the measured card's with its margin, as the detached one's; before the card
// is measured, the card of the user's height, but never shorter than 380, plus the margin.
int attachedHeight(const std::optional<double>& userHeight, double contentHeight = 0);
// The detached panel's height for a card of `contentHeight`.
double detachedHeight(double contentHeight);
// The card inside a panel at `panelFrame`, as high as its content: 12 below the panel's top edge, or 12
// above its bottom edge when the panel opens above the icon.
QRectF cardRect(const QRect& panelFrame, double contentHeight, bool above = false);

// The desktop's screens as Qt knows them, the primary one first.
std::vector<ScreenArea> desktopScreens();

// Whether every screen knows the host's units and the point lies in the spans of more than one screen in
// them: a scaled screen's span reaches into its neighbour's, and only the output that holds the pointer
// tells which screen the click was on.
bool needsActiveOutput(const QPoint& point, const std::vector<ScreenArea>& screens);

// Where on the desktop a click that a tray host reports at `point` happened.
// Where every screen knows the host's units, the point is in them, on a screen or not: it is brought back
// from the screen whose span in those units holds it (else the nearest), and kept on that screen. Where
// several spans hold it, the screen whose output is `activeOutput` (the one that holds the pointer), else
// the first of them, the primary one where it is among them.
// Otherwise a point on a screen stays as it is. A host that counts in device pixels unknown to Sorv puts the
// click off every screen: divided by a screen's scale factor, else by 2, 1.5 or 1.25, whichever first lands
// it in a panel's strip (else on a screen), it is back where the icon is; where no division does, it is
// kept at the edge of the nearest screen, where the tray's panel meets it.
QPoint ontoScreen(const QPoint& point, const std::vector<ScreenArea>& screens,
                  const QString& activeOutput = {});

// The status icon's frame as the tray gives it; where it gives none (StatusNotifier trays), a 1 x 1 frame
// at the place of the click on the desktop, which is on the icon, as tall as the tray's strip when the place
// lies in one above or below the usable area, so that the card meets the strip's edge and leaves the icon
// free for the next click; empty when neither is known.
QRect iconFrame(const QRect& trayGeometry, const std::optional<QPoint>& pointerAtClick,
                const std::vector<ScreenArea>& screens);

// Whether the panel opens above the icon: the icon's centre lies in the lower half of its screen's usable
// area (a tray at the bottom edge).
bool opensAbove(const QRect& iconFrame, const std::vector<ScreenArea>& screens);

// Where a tip that points at something in the panel may go: the usable area of the icon's screen (of the
// panel's without an icon), short of the icon's edge that faces the usable area's middle, so that it never
// covers the icon; and whether it opens above what it points at, as the panel does above the icon.
struct TipRoom {
    QRect area;
    bool above = false;
};
TipRoom tipRoom(const QRect& iconFrame, const std::vector<ScreenArea>& screens, const QRect& panelFrame,
                bool above);

// Where a panel of `size` goes: its card's top edge on the status icon's bottom edge and its right edge
// 34 to the right of the icon's, kept inside the screen's usable area; for an icon in the lower half, the
// mirror image: the card's bottom edge on the icon's top edge. At the area's top right when the icon
// frame is empty or on no screen. Nothing without a screen. The first screen is the primary one.
std::optional<QPoint> anchorOrigin(const QRect& iconFrame, const std::vector<ScreenArea>& screens,
                                   const QSize& size);

} // namespace sorv::PanelGeometry
