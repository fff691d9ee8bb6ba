#include "panel/PanelGeometry.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

using PanelGeometry::ScreenArea;

// A 1440 x 900 screen whose top 25 points belong to a panel bar, and a second one to its right.
const ScreenArea mainScreen{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};
const ScreenArea rightScreen{QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1040)};
// The same screen with its bar at the bottom edge.
const ScreenArea bottomBarScreen{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 875)};

TEST(PanelGeometry, AttachedHeightFollowsTheUserHeightAboveItsFloor) {
    EXPECT_EQ(PanelGeometry::attachedHeight(std::nullopt), 404);
    EXPECT_EQ(PanelGeometry::attachedHeight(200.0), 404);
    EXPECT_EQ(PanelGeometry::attachedHeight(380.0), 404);
    EXPECT_EQ(PanelGeometry::attachedHeight(500.0), 524);
    EXPECT_EQ(PanelGeometry::attachedHeight(700.0), 724);
}

TEST(PanelGeometry, DetachedHeightIsTheCardsUpToItsLargest) {
    EXPECT_DOUBLE_EQ(PanelGeometry::detachedHeight(300), 324);
    EXPECT_DOUBLE_EQ(PanelGeometry::detachedHeight(700), 724);
    EXPECT_DOUBLE_EQ(PanelGeometry::detachedHeight(700.5), 724);
    EXPECT_DOUBLE_EQ(PanelGeometry::detachedHeight(800), 724);
}

TEST(PanelGeometry, CardHangsInsideTheMargin) {
    const QRectF card = PanelGeometry::cardRect(QRect(100, 50, 354, 404), 283.5);
    EXPECT_EQ(card, QRectF(112, 62, 330, 283.5));
}

// Where the card of a placed panel lies: its left, right and top edges.
struct CardEdges {
    int left;
    int right;
    int top;
    int bottom;
    bool operator==(const CardEdges&) const = default;
};

CardEdges cardEdges(QPoint origin, QSize size) {
    return {origin.x() + 12, origin.x() + size.width() - 12, origin.y() + 12, origin.y() + size.height()};
}

TEST(PanelGeometry, PanelHangsUnderTheIconInsideTheUsableArea) {
    struct Case {
        const char* name;
        QRect icon;
        std::vector<ScreenArea> screens;
        QSize size;
        QPoint origin;
    };
    const std::vector<Case> cases = {
        // The card's right edge 34 right of the icon's, its top edge on the icon's bottom edge.
        {"icon in the middle of the bar",
         QRect(1000, 0, 30, 25),
         {mainScreen},
         QSize(354, 404),
         QPoint(722, 13)},
        // The card stops 2 points inside the right edge.
        {"icon at the right edge", QRect(1410, 0, 30, 25), {mainScreen}, QSize(354, 404), QPoint(1096, 13)},
        // The card stays 4 points inside the left edge.
        {"icon at the left edge", QRect(0, 0, 30, 25), {mainScreen}, QSize(354, 404), QPoint(-8, 13)},
        {"panel wider than the screen",
         QRect(1000, 0, 30, 25),
         {mainScreen},
         QSize(2000, 404),
         QPoint(-8, 13)},
        // The card's right edge 8 and its top edge 4 points inside the usable area.
        {"hidden icon", QRect(), {mainScreen}, QSize(354, 404), QPoint(1090, 17)},
        {"icon off every screen",
         QRect(5000, 0, 30, 25),
         {mainScreen, rightScreen},
         QSize(354, 404),
         QPoint(1090, 17)},
        // It gives up its top, never its bottom.
        {"panel taller than the screen",
         QRect(1000, 0, 30, 25),
         {mainScreen},
         QSize(354, 1000),
         QPoint(722, -100)},
        {"icon on the second screen",
         QRect(3000, 10, 30, 30),
         {mainScreen, rightScreen},
         QSize(354, 404),
         QPoint(3000 + 30 + 34 - 354 + 12, 40 - 12)},
        // Below the middle of the usable area, the mirror image: the card's bottom edge on the icon's top.
        {"icon in a bottom bar",
         QRect(1000, 875, 30, 25),
         {bottomBarScreen},
         QSize(354, 404),
         QPoint(722, 483)},
        {"icon at the right end of a bottom bar",
         QRect(1410, 875, 30, 25),
         {bottomBarScreen},
         QSize(354, 404),
         QPoint(1096, 483)},
        {"icon at the bottom of the second screen",
         QRect(3000, 1050, 30, 30),
         {mainScreen, rightScreen},
         QSize(354, 404),
         QPoint(3000 + 30 + 34 - 354 + 12, 1050 + 12 - 404)},
        // It gives up its bottom, never its top.
        {"panel taller than the screen, bottom bar",
         QRect(1000, 875, 30, 25),
         {bottomBarScreen},
         QSize(354, 1000),
         QPoint(722, 0)},
        // The fallback stays at the top right, wherever the bar is.
        {"hidden icon, bottom bar", QRect(), {bottomBarScreen}, QSize(354, 404), QPoint(1090, -8)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelGeometry::anchorOrigin(c.icon, c.screens, c.size), std::optional(c.origin));
    }
}

TEST(PanelGeometry, WorkedExampleCardMeetsTheIcon) {
    const QSize size(354, 404);
    const QPoint origin = *PanelGeometry::anchorOrigin(QRect(1000, 0, 30, 25), {mainScreen}, size);
    EXPECT_EQ(cardEdges(origin, size), (CardEdges{734, 1064, 25, 417}));
}

// The same worked example with the bar at the bottom: the card spans the same x and sits on the icon.
TEST(PanelGeometry, WorkedExampleBelowCardSitsOnTheIcon) {
    const QSize size(354, 404);
    const QRect icon(1000, 875, 30, 25);
    ASSERT_TRUE(PanelGeometry::opensAbove(icon, {bottomBarScreen}));
    const QPoint origin = *PanelGeometry::anchorOrigin(icon, {bottomBarScreen}, size);
    EXPECT_EQ(origin, QPoint(722, 483));
    // A card of 300 points on the panel's bottom margin.
    const QRectF card = PanelGeometry::cardRect(QRect(origin, size), 300, true);
    EXPECT_EQ(card, QRectF(734, 875 - 300, 330, 300));
}

TEST(PanelGeometry, OpensAboveOnlyBelowTheMiddleOfTheUsableArea) {
    const struct {
        const char* name;
        QRect icon;
        bool above;
    } cases[] = {
        {"top bar", QRect(1000, 0, 30, 25), false},
        {"centre just above the middle", QRect(1000, 440, 30, 24),
         false}, // centre 452 of 25..900: middle 462.5
        {"centre just below the middle", QRect(1000, 452, 30, 24), true},
        {"bottom bar", QRect(1000, 875, 30, 25), true},
        {"no frame", QRect(), false},
        {"off every screen", QRect(5000, 5000, 30, 25), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelGeometry::opensAbove(c.icon, {mainScreen}), c.above);
    }
}

// Trays that give no icon frame: the pointer at the click stands for the icon.
TEST(PanelGeometry, PointerAtTheClickAnchorsWhereTheTrayGivesNoFrame) {
    const QSize size(354, 404);
    const struct {
        const char* name;
        QRect tray;
        std::optional<QPoint> pointer;
        ScreenArea screen;
        QRect frame;
    } cases[] = {
        {"the tray's own frame wins", QRect(1000, 0, 30, 25), QPoint(5, 5), mainScreen,
         QRect(1000, 0, 30, 25)},
        {"pointer in a top bar: the bar's height", QRect(), QPoint(1015, 12), mainScreen,
         QRect(1015, 0, 1, 25)},
        {"pointer in a bottom bar", QRect(), QPoint(1015, 887), bottomBarScreen, QRect(1015, 875, 1, 25)},
        {"pointer inside the usable area", QRect(), QPoint(30, 400), mainScreen, QRect(30, 400, 1, 1)},
        {"neither: the top-right fallback", QRect(), std::nullopt, mainScreen, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PanelGeometry::iconFrame(c.tray, c.pointer, {c.screen}), c.frame);
    }
    // A click in a bottom bar: the card sits on the bar, its right edge 35 right of the pointer.
    const QRect bottom = PanelGeometry::iconFrame(QRect(), QPoint(1015, 887), {bottomBarScreen});
    const QPoint below = *PanelGeometry::anchorOrigin(bottom, {bottomBarScreen}, size);
    EXPECT_EQ(QRect(below, size).bottom() + 1 - 12, 875);
    EXPECT_EQ(below.x() + size.width() - 12, 1015 + 1 + 34);
    // In a top bar the card hangs under the bar.
    const QRect top = PanelGeometry::iconFrame(QRect(), QPoint(1015, 12), {mainScreen});
    EXPECT_EQ(PanelGeometry::anchorOrigin(top, {mainScreen}, size)->y() + 12, 25);
}

TEST(PanelGeometry, FallbackCardSitsAtTheTopRightOfTheUsableArea) {
    const QSize size(354, 404);
    const QPoint origin = *PanelGeometry::anchorOrigin(QRect(), {mainScreen}, size);
    const CardEdges card = cardEdges(origin, size);
    EXPECT_EQ(card.right, 1440 - 8);
    EXPECT_EQ(card.top, 25 + 4);
}

TEST(PanelGeometry, NoScreenNoPlace) {
    EXPECT_EQ(PanelGeometry::anchorOrigin(QRect(1000, 0, 30, 25), {}, QSize(354, 404)), std::nullopt);
}

} // namespace
} // namespace sorv
