#include "app/popover/PanelGeometry.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

using PanelGeometry::ScreenArea;

// A 1440 x 900 screen whose top 25 points belong to a panel bar, and a second one to its right.
const ScreenArea mainScreen{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)};
const ScreenArea rightScreen{QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1040)};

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
         QRect(3000, 1050, 30, 30),
         {mainScreen, rightScreen},
         QSize(354, 404),
         QPoint(3000 + 30 + 34 - 354 + 12, 1040 - 404)},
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
