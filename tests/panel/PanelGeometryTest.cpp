#include "panel/PanelGeometry.h"
#include "panel/PlasmaTray.h"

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

// Screens of 1280 x 800 with a panel of 40 at the bottom or of 28 at the top; a 1920 x 1080 one to the right
// of the first, its panel at the bottom; and one under the first, its panel at the bottom too.
const ScreenArea bottomPanel{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 760)};
const ScreenArea topPanel{QRect(0, 0, 1280, 800), QRect(0, 28, 1280, 772)};
const ScreenArea besideIt{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)};
const ScreenArea underIt{QRect(0, 800, 1280, 800), QRect(0, 800, 1280, 760)};

ScreenArea scaled(ScreenArea screen, double scale) {
    screen.scale = scale;
    return screen;
}

// A host that counts in device pixels reports a click on the icon at its place times the scale, off every
// screen; a click the host reports on a screen is where it says.
TEST(PanelGeometry, AClickOffEveryScreenIsBroughtOntoTheScreenOfTheIcon) {
    const QSize size(354, 404);
    const struct {
        const char* name;
        std::vector<ScreenArea> screens;
        QPoint reported;
        QPoint place;
        // Where the card meets the icon or its panel: the card's bottom edge when it opens above it, its top
        // edge when below.
        bool above;
        int cardEdge;
    } cases[] = {
        // On a screen: as it is.
        {"on the screen, in a bottom panel", {bottomPanel}, QPoint(1270, 780), QPoint(1270, 780), true, 760},
        {"on the screen, in a top panel", {topPanel}, QPoint(1270, 14), QPoint(1270, 14), false, 28},
        {"on the screen, in the usable area", {bottomPanel}, QPoint(640, 300), QPoint(640, 300), false, 301},
        {"on the second screen", {bottomPanel, besideIt}, QPoint(3000, 1060), QPoint(3000, 1060), true, 1040},
        // Device pixels where Qt scales nothing (the compositor scales X11 applications): halved.
        {"scale 2, bottom panel", {bottomPanel}, QPoint(2540, 1560), QPoint(1270, 780), true, 760},
        {"scale 2, top panel", {topPanel}, QPoint(2540, 28), QPoint(1270, 14), false, 28},
        {"scale 2, the reported 2560 x 1600 screen",
         {ScreenArea{QRect(0, 0, 2560, 1600), QRect(0, 0, 2560, 1552)}},
         QPoint(4680, 3154),
         QPoint(2340, 1577),
         true,
         1552},
        // The compositor's scale is 1.5 or 1.25: halving lands mid-screen, the division that lands in the
        // panel is the right one.
        {"scale 1.5, bottom panel", {bottomPanel}, QPoint(1905, 1170), QPoint(1270, 780), true, 760},
        {"scale 1.25, bottom panel", {bottomPanel}, QPoint(1588, 975), QPoint(1270, 780), true, 760},
        // Where Qt knows the screen's scale, that comes first: halving would land mid-screen.
        {"Qt's scale 2", {scaled(bottomPanel, 2)}, QPoint(2540, 1560), QPoint(1270, 780), true, 760},
        {"Qt's scale 1.5", {scaled(bottomPanel, 1.5)}, QPoint(1905, 1170), QPoint(1270, 780), true, 760},
        {"Qt's scale 1.25", {scaled(bottomPanel, 1.25)}, QPoint(1585, 975), QPoint(1268, 780), true, 760},
        {"Qt's scale 1.25, top panel",
         {scaled(topPanel, 1.25)},
         QPoint(1585, 15),
         QPoint(1268, 12),
         false,
         28},
        // Two screens side by side.
        {"side by side, the first screen's icon",
         {bottomPanel, besideIt},
         QPoint(2400, 1560),
         QPoint(1200, 780),
         true,
         760},
        {"side by side, the second screen's icon",
         {bottomPanel, besideIt},
         QPoint(6000, 2120),
         QPoint(3000, 1060),
         true,
         1040},
        {"side by side, the second screen's own scale 1.5",
         {bottomPanel, scaled(besideIt, 1.5)},
         QPoint(4500, 1590),
         QPoint(3000, 1060),
         true,
         1040},
        // Two screens stacked, a top panel on the upper one and a bottom panel on the lower one.
        {"stacked, the lower screen's bottom panel",
         {topPanel, underIt},
         QPoint(2540, 3160),
         QPoint(1270, 1580),
         true,
         1560},
        {"stacked, the upper screen's top panel",
         {topPanel, underIt},
         QPoint(2540, 28),
         QPoint(1270, 14),
         false,
         28},
        // No division lands it on a screen: the nearest screen's edge, in its panel.
        {"beyond the bottom right corner", {bottomPanel}, QPoint(5000, 3300), QPoint(1279, 799), true, 760},
        {"above the top right corner", {topPanel}, QPoint(5000, -40), QPoint(1279, 0), false, 28},
        {"left of the screen", {bottomPanel}, QPoint(-300, 790), QPoint(0, 790), true, 760},
        {"under the shorter screen, nearer the taller one",
         {bottomPanel, besideIt},
         QPoint(1000, 5000),
         QPoint(1280, 1079),
         true,
         1040},
        {"stacked, right of both, nearer the lower one",
         {topPanel, underIt},
         QPoint(9000, 3000),
         QPoint(1279, 1599),
         true,
         1560},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QPoint place = PanelGeometry::ontoScreen(c.reported, c.screens);
        EXPECT_EQ(place, c.place) << place.x() << ", " << place.y();
        const QRect icon = PanelGeometry::iconFrame(QRect(), place, c.screens);
        EXPECT_TRUE(icon.contains(c.place));
        EXPECT_EQ(PanelGeometry::opensAbove(icon, c.screens), c.above);
        const QRect panel(*PanelGeometry::anchorOrigin(icon, c.screens, size), size);
        EXPECT_EQ(c.above ? panel.bottom() + 1 - 12 : panel.top() + 12, c.cardEdge);
    }
    // Without a screen there is nowhere to bring it.
    EXPECT_EQ(PanelGeometry::ontoScreen(QPoint(5000, 3300), {}), QPoint(5000, 3300));
}

// KDE Plasma's tray reports a click in its own device pixels, on a screen or off it; the factor comes from
// the session. Other hosts report Qt's points. Every case is a click on the icon; the card must open at it.
TEST(PanelGeometry, AClickOnPlasmasTrayOpensTheCardAtTheIconInEveryLayout) {
    using platform::CompositorOutput;
    const QSize size(354, 404);
    // A 1280 x 800 screen with Plasma's 44-point panel at the bottom or at the top; a 600-point panel at the
    // left of the top edge leaves the same usable area as a whole one.
    const ScreenArea bottom{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 756)};
    const ScreenArea top{QRect(0, 0, 1280, 800), QRect(0, 44, 1280, 756)};
    // X11 applications that scale themselves where Qt does not: Qt counts in X's device pixels.
    const ScreenArea topInDevicePixels{QRect(0, 0, 2560, 1600), QRect(0, 88, 2560, 1512)};
    // A second screen to the right of the first, its panel at the top too. Qt keeps a screen's corner where X
    // puts it: at 2 the second X screen starts at 2560.
    const ScreenArea topRight{QRect(1280, 0, 1280, 800), QRect(1280, 44, 1280, 756)};
    const ScreenArea topRightOfScaled{QRect(2560, 0, 1280, 800), QRect(2560, 44, 1280, 756)};
    const std::vector<CompositorOutput> at1{{QRect(0, 0, 1280, 800), 1}};
    const std::vector<CompositorOutput> at2{{QRect(0, 0, 1280, 800), 2}};
    const std::vector<CompositorOutput> at1_5{{QRect(0, 0, 1280, 800), 1.5}};
    const std::vector<CompositorOutput> at1_25{{QRect(0, 0, 1280, 800), 1.25}};
    const std::vector<CompositorOutput> at1And2{{QRect(0, 0, 1280, 800), 1}, {QRect(1280, 0, 1280, 800), 2}};
    // Two screens side by side at 200 %: in the tray's units the first one's span reaches across the second's
    // first half, and the second one's from there on.
    const std::vector<CompositorOutput> twoAt2{{QRect(0, 0, 1280, 800), 2, "Virtual-0"},
                                               {QRect(1280, 0, 1280, 800), 2, "Virtual-1"}};
    // A laptop at 200 % with a screen at 100 % to its right: the laptop's span covers all of the screen's.
    const std::vector<CompositorOutput> laptopAt2{{QRect(0, 0, 1280, 800), 2, "eDP-1"},
                                                  {QRect(1280, 0, 1280, 800), 1, "HDMI-A-1"}};
    const std::optional<PlasmaTray::Session> otherHost;
    const PlasmaTray::Session x11{false, {}, true};
    const auto wayland = [](std::vector<CompositorOutput> outputs, bool clientsScale = true) {
        return std::optional(PlasmaTray::Session{true, std::move(outputs), clientsScale});
    };
    const struct {
        const char* name;
        // Nothing: a host other than Plasma's.
        std::optional<PlasmaTray::Session> session;
        std::vector<ScreenArea> screens;
        QPoint icon;
        QPoint reported;
        // Where KWin must name the active output, its answer (empty: none came).
        std::optional<QString> kwin = std::nullopt;
    } cases[] = {
        // Plasma in an X11 session counts in X's pixels, which Qt divides by its scale.
        {"X11 session, Qt's scale 2, panel top left",
         x11,
         {scaled(top, 2)},
         QPoint(384, 22),
         QPoint(768, 44)},
        {"X11 session, Qt's scale 2, panel at the bottom",
         x11,
         {scaled(bottom, 2)},
         QPoint(1236, 778),
         QPoint(2472, 1556)},
        {"X11 session, Qt's scale 1", x11, {top}, QPoint(1236, 22), QPoint(1236, 22)},
        {"X11 session, two screens, the second one's icon",
         x11,
         {scaled(top, 2), scaled(topRightOfScaled, 2)},
         QPoint(3780, 22),
         QPoint(5000, 44)},
        // Wayland, XWayland at its own scale of 1 (KWin's, where nothing set another) while the tray keeps
        // its default: the X screen and Qt count logical pixels, the tray the compositor's device pixels.
        {"XWayland at 1, 200 %, panel top left", wayland(at2), {top}, QPoint(384, 22), QPoint(768, 44)},
        {"XWayland at 1, 200 %, panel at the bottom",
         wayland(at2),
         {bottom},
         QPoint(1236, 778),
         QPoint(2472, 1556)},
        {"XWayland at 1, 150 %, panel at the top", wayland(at1_5), {top}, QPoint(1064, 22), QPoint(1596, 33)},
        {"XWayland at 1, 150 %, panel at the bottom",
         wayland(at1_5),
         {bottom},
         QPoint(1236, 778),
         QPoint(1854, 1167)},
        {"XWayland at 1, 125 %, panel top left", wayland(at1_25), {top}, QPoint(384, 22), QPoint(480, 28)},
        {"XWayland at 1, 100 %", wayland(at1), {top}, QPoint(1236, 22), QPoint(1236, 22)},
        {"XWayland at 1, the second screen's icon at 200 %",
         wayland(at1And2),
         {top, topRight},
         QPoint(2500, 22),
         QPoint(3720, 44)},
        {"XWayland at 1, the first screen's icon beside one at 200 %",
         wayland(at1And2),
         {top, topRight},
         QPoint(1200, 22),
         QPoint(1200, 22)},
        // Two screens at 200 %: a place that only one screen's span holds needs no word from KWin; one that
        // both hold is on the screen whose output KWin names, else on the primary one.
        {"two screens at 200 %, the first one's icon alone",
         wayland(twoAt2),
         {top, topRight},
         QPoint(600, 22),
         QPoint(1200, 44)},
        {"two screens at 200 %, the second one's icon alone",
         wayland(twoAt2),
         {top, topRight},
         QPoint(2200, 22),
         QPoint(3120, 44)},
        {"two screens at 200 %, the second one's icon, held by both and named",
         wayland(twoAt2),
         {top, topRight},
         QPoint(1900, 22),
         QPoint(2520, 44),
         "Virtual-1"},
        {"two screens at 200 %, the first one's icon, held by both and named",
         wayland(twoAt2),
         {top, topRight},
         QPoint(1260, 22),
         QPoint(2520, 44),
         "Virtual-0"},
        {"two screens at 200 %, held by both and no name came",
         wayland(twoAt2),
         {top, topRight},
         QPoint(1260, 22),
         QPoint(2520, 44),
         ""},
        {"two screens at 200 %, held by both and named an output of neither",
         wayland(twoAt2),
         {top, topRight},
         QPoint(1260, 22),
         QPoint(2520, 44),
         "Virtual-7"},
        {"a laptop at 200 %, its own icon",
         wayland(laptopAt2),
         {top, topRight},
         QPoint(600, 22),
         QPoint(1200, 44)},
        {"a laptop at 200 %, the screen beside it, held by both and named",
         wayland(laptopAt2),
         {top, topRight},
         QPoint(1900, 22),
         QPoint(1900, 22),
         "HDMI-A-1"},
        // X11 applications set to be scaled by the system in Plasma's display settings: the tray then reports
        // logical pixels.
        {"X11 applications scaled by the system, 200 %",
         wayland(at2, false),
         {top},
         QPoint(384, 22),
         QPoint(384, 22)},
        // X11 applications scale themselves: the X screen counts in device pixels, and Qt divides by its
        // scale, or not at all.
        {"X11 applications scale themselves, Qt's scale 2",
         wayland(at2),
         {scaled(top, 2)},
         QPoint(384, 22),
         QPoint(768, 44)},
        {"X11 applications scale themselves, Qt's scale 1",
         wayland(at2),
         {topInDevicePixels},
         QPoint(768, 44),
         QPoint(768, 44)},
        // No compositor answers: Qt's scale where it has one, else the click is guessed, which brings a
        // place off the screen back to the icon.
        {"no compositor, Qt's scale 2", wayland({}), {scaled(top, 2)}, QPoint(384, 22), QPoint(768, 44)},
        {"no compositor, Qt's scale 1, panel at the bottom",
         wayland({}),
         {bottom},
         QPoint(1236, 778),
         QPoint(2472, 1556)},
        // Other hosts report Qt's points, at any scale.
        {"another host, Qt's scale 2", otherHost, {scaled(top, 2)}, QPoint(384, 22), QPoint(384, 22)},
        {"another host, the second screen", otherHost, {top, topRight}, QPoint(2500, 22), QPoint(2500, 22)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<ScreenArea> screens = c.screens;
        if (c.session) {
            PlasmaTray::assignUnits(screens, *c.session);
        }
        EXPECT_EQ(PanelGeometry::needsActiveOutput(c.reported, screens), c.kwin.has_value());
        const QPoint place = PanelGeometry::ontoScreen(c.reported, screens, c.kwin.value_or(QString()));
        EXPECT_EQ(place, c.icon) << place.x() << ", " << place.y();
        // The card meets the panel's edge and lies around the icon.
        const QRect icon = PanelGeometry::iconFrame(QRect(), place, screens);
        const QRect panel(*PanelGeometry::anchorOrigin(icon, screens, size), size);
        const bool above = PanelGeometry::opensAbove(icon, screens);
        const ScreenArea& screen = *std::find_if(
            screens.begin(), screens.end(), [&](const ScreenArea& s) { return s.geometry.contains(c.icon); });
        EXPECT_EQ(above ? panel.bottom() + 1 - 12 : panel.top() + 12,
                  above ? screen.available.bottom() + 1 : screen.available.top());
        EXPECT_LE(std::abs(panel.center().x() - c.icon.x()), 150);
    }
}

// Where a screen is not described (a Wayland session whose compositor knows no such output, and Qt scales
// nothing), no screen counts in the tray's units: a click the tray reports on a screen stays as it is.
TEST(PanelGeometry, PlasmaUnitsAreGivenToEveryScreenOrToNone) {
    const ScreenArea left{QRect(0, 0, 1280, 800), QRect(0, 44, 1280, 756)};
    const ScreenArea right{QRect(1280, 0, 1280, 800), QRect(1280, 44, 1280, 756)};
    std::vector<ScreenArea> screens{left, right};
    PlasmaTray::assignUnits(screens, {true, {{QRect(0, 0, 1280, 800), 2}}, true});
    EXPECT_FALSE(screens[0].trayUnits.has_value());
    EXPECT_FALSE(screens[1].trayUnits.has_value());
    EXPECT_EQ(PanelGeometry::ontoScreen(QPoint(768, 44), screens), QPoint(768, 44));

    PlasmaTray::assignUnits(screens,
                            {true, {{QRect(0, 0, 1280, 800), 2}, {QRect(1280, 0, 1280, 800), 1}}, true});
    ASSERT_TRUE(screens[0].trayUnits.has_value());
    EXPECT_EQ(screens[0].trayUnits->scale, 2);
    EXPECT_EQ(screens[1].trayUnits->origin, QPoint(1280, 0));
    // A place past the last device pixel of a screen stays on that screen's edge.
    EXPECT_EQ(PanelGeometry::ontoScreen(QPoint(2560, 44), screens), QPoint(1279, 22));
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
