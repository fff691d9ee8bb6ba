/*
 * Checks how orb views take a clock and a layer mode from the widgets around them. Each value is
 * looked up on its own, and the nearest widget that sets it decides. A clock with a number holds
 * the glow and the orb at that moment, while a clock of nullopt lets them run. The tests set
 * values on ancestors, then read them back through the view, its isAnimating and its grabbed
 * pictures, also after later changes and moves to another parent.
 */
#include "orb/OrbEnvironment.h"
#include "orb/OrbView.h"
#include "orb/RotatingGlowView.h"
#include "orb/WavyBlobView.h"

#include <gtest/gtest.h>

#include <QImage>

#include <optional>

namespace sorv {
namespace {

OrbConfiguration sample() {
    return OrbConfiguration({QColor(20, 11, 58), QColor(59, 31, 143), QColor(138, 92, 246)},
                            QColor(94, 231, 255), 0.8, true, true, false, true, true, 1);
}

// A window holding a panel holding a box; each may set either value.
struct Nest {
    // Declared first because the panel's initialiser takes its address. The window owns the panel,
    // the box and whatever is placed in them, so the raw pointers need no delete.
    QWidget window;
    QWidget* panel = new QWidget(&window);
    QWidget* box = new QWidget(panel);
};

TEST(OrbEnvironment, AViewReadsEachValueFromItsNearestSetter) {
    struct Case {
        const char* name;
        // An empty outer optional means the widget sets no clock; a filled outer one with an empty
        // inner one means it sets the clock to none. A plain {} gives the first, so the row for
        // the second needs make_optional.
        std::optional<std::optional<double>> windowClock, panelClock, boxClock;
        std::optional<OrbLayerMode> windowMode, panelMode, boxMode;
        std::optional<double> clock;
        OrbLayerMode mode;
    };
    const Case cases[] = {
        {"nothing set", {}, {}, {}, {}, {}, {}, std::nullopt, OrbLayerMode::full},
        {"both from the window", 7.0, {}, {}, OrbLayerMode::rim, {}, {}, 7.0, OrbLayerMode::rim},
        {"each from another ancestor", 7.0, {}, {}, {}, OrbLayerMode::body, {}, 7.0, OrbLayerMode::body},
        {"the nearer clock wins", 7.0, 3.0, {}, OrbLayerMode::rim, {}, {}, 3.0, OrbLayerMode::rim},
        {"a nearer none hides a clock",
         7.0,
         std::make_optional(std::optional<double>{}),
         {},
         {},
         {},
         {},
         std::nullopt,
         OrbLayerMode::full},
        {"the view's own parent sets both",
         7.0,
         {},
         1.5,
         OrbLayerMode::rim,
         {},
         OrbLayerMode::full,
         1.5,
         OrbLayerMode::full},
    };
    for (const Case& c : cases) {
        Nest nest;
        auto* view = new OrbView(sample(), nest.box);
        // Only the outer optional is unwrapped, so a nearer none still calls setOrbClock, with
        // nullopt.
        const auto set = [](QWidget* at, const auto& clock, const auto& mode) {
            if (clock) {
                setOrbClock(at, *clock);
            }
            if (mode) {
                setOrbLayerMode(at, *mode);
            }
        };
        set(&nest.window, c.windowClock, c.windowMode);
        set(nest.panel, c.panelClock, c.panelMode);
        set(nest.box, c.boxClock, c.boxMode);
        EXPECT_EQ(orbClock(view), c.clock) << c.name;
        EXPECT_EQ(view->layerMode(), c.mode) << c.name;
        // Setting one value leaves the other where it was.
        setOrbLayerMode(nest.panel, OrbLayerMode::body);
        // Tells most in the row whose panel set none: if the mode call dropped that, the window's
        // 7.0 would show here.
        EXPECT_EQ(orbClock(view), c.clock) << c.name;
    }
}

TEST(OrbEnvironment, AClockSetAroundShownViewsStopsAndRestartsTheirFramesAndRedrawsThem) {
    Nest nest;
    nest.window.resize(200, 200);
    nest.panel->resize(200, 200);
    nest.box->resize(200, 200);
    auto* glow = new RotatingGlowView(Qt::white, 90, RotationDirection::clockwise, nest.box);
    glow->resize(60, 60);
    auto* orb = new OrbView(sample(), nest.box);
    orb->setGeometry(80, 20, 80, 80);
    auto* blob = new WavyBlobView(Qt::white, 105, nest.box);
    blob->setGeometry(0, 100, 60, 60);
    nest.window.show();
    EXPECT_TRUE(glow->isAnimating());
    EXPECT_TRUE(orb->isAnimating());

    setOrbClock(&nest.window, 1.0);
    EXPECT_FALSE(glow->isAnimating());
    EXPECT_FALSE(orb->isAnimating());
    // The blob draws every frame whatever the clock.
    EXPECT_TRUE(blob->isAnimating());
    // The glow turns 90 degrees per unit of clock: 1.0 puts it at 90, the later 5.0 at 450, which
    // is 90 again, and 2.0 at 180. The orb does not repeat after those 4 units.
    const QImage quarterTurn = glow->grab().toImage();
    const QImage orbAtOne = orb->grab().toImage();

    // A clock set further in wins; a full turn of the glow later is the same glow.
    setOrbClock(nest.box, 5.0);
    EXPECT_EQ(glow->grab().toImage(), quarterTurn);
    EXPECT_NE(orb->grab().toImage(), orbAtOne);
    setOrbClock(nest.box, 2.0);
    EXPECT_NE(glow->grab().toImage(), quarterTurn);

    // Only the layer mode changes further out: the clock stays the box's.
    setOrbLayerMode(&nest.window, OrbLayerMode::rim);
    EXPECT_FALSE(orb->isAnimating());
    EXPECT_EQ(orb->layerMode(), OrbLayerMode::rim);

    // Back to the running clock in the box, though the window still sets one.
    setOrbClock(nest.box, std::nullopt);
    EXPECT_TRUE(glow->isAnimating());
    EXPECT_TRUE(orb->isAnimating());
}

TEST(OrbEnvironment, AViewMovedUnderAnotherSetterReadsItsValues) {
    QWidget frozen;
    setOrbClock(&frozen, 12.0);
    setOrbLayerMode(&frozen, OrbLayerMode::body);
    QWidget running;
    auto* holder = new QWidget(&running);
    auto* glow = new RotatingGlowView(Qt::white, 90, RotationDirection::clockwise, holder);
    running.show();
    EXPECT_TRUE(glow->isAnimating());

    // Its holder moves, not the view itself.
    holder->setParent(&frozen);
    frozen.show();
    holder->show();
    EXPECT_EQ(orbClock(glow), 12.0);
    EXPECT_EQ(orbLayerMode(glow), OrbLayerMode::body);
    EXPECT_FALSE(glow->isAnimating());

    // The new parent sets nothing, so both values fall back to their defaults. Qt's setParent
    // hides the widget, and it must be shown again to animate.
    glow->setParent(&running);
    glow->show();
    EXPECT_EQ(orbClock(glow), std::nullopt);
    EXPECT_EQ(orbLayerMode(glow), OrbLayerMode::full);
    EXPECT_TRUE(glow->isAnimating());
}

} // namespace
} // namespace sorv
