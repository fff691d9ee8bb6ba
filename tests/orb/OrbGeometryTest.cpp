/*
 * Checks the numbers behind the orb's drawing: what a configuration stores, where the parts lie
 * for a given space, which layers each mode draws, and how the shadow is built. Layout, layers and
 * shadow settings are compared with values worked out by hand. The rendered shadow is checked by
 * comparing alpha at chosen pixels, so those checks do not depend on exact blur results.
 */
#include "orb/OrbConfiguration.h"
#include "orb/OrbLayers.h"
#include "orb/OrbLayout.h"
#include "orb/RealisticShadowModifier.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

// Varies just the three switches that the layer table needs; particles stay off and the shadow
// stays on.
OrbConfiguration configuration(bool background, bool blobs, bool glows) {
    return OrbConfiguration({Qt::black, Qt::blue}, Qt::cyan, 0.5, background, blobs, false, glows, true, 1);
}

TEST(OrbConfiguration, StoresEveryArgumentAndAlwaysHasWhiteParticles) {
    // Neighbouring switches have opposite values, so swapping two adjacent ones would fail a check
    // below.
    const OrbConfiguration config({Qt::red, Qt::green}, Qt::blue, 0.25, true, false, true, false, true, 2.5);
    EXPECT_EQ(config.backgroundColors(), (QList<QColor>{Qt::red, Qt::green}));
    EXPECT_EQ(config.glowColor(), QColor(Qt::blue));
    EXPECT_EQ(config.coreGlowIntensity(), 0.25);
    EXPECT_TRUE(config.showBackground());
    EXPECT_FALSE(config.showWavyBlobs());
    EXPECT_TRUE(config.showParticles());
    EXPECT_FALSE(config.showGlowEffects());
    EXPECT_TRUE(config.showShadow());
    EXPECT_EQ(config.speed(), 2.5);
    EXPECT_EQ(config.particleColor(), QColor(Qt::white));
    const OrbConfiguration other({}, Qt::red, 1, false, false, false, false, false, 0);
    EXPECT_EQ(other.particleColor(), QColor(Qt::white));
}

TEST(OrbLayout, PartsAreFractionsOfTheShorterSide) {
    struct Case {
        QSizeF space;
        double s;
        QRectF square;
        QRectF depthGlowA;
        QRectF depthGlowB;
        QRectF coreGlows;
    };
    // The square is centred in the space, and the other rectangles count from the square's own
    // corner. For 300 x 200, s is 200 and the square starts at (300 - 200) / 2 = 50. Depth glow B
    // takes the smaller of 0.94 s and s - 16 as its width, and s - 16 as its height: at s = 400
    // that is 376 x 384. At s = 10, s - 16 would be -6, so the size stops at 0 and the rectangle
    // shrinks to the centre, 5, 5.
    const Case cases[] = {
        // Depth glow B: at most 0.94 s wide inside an 8-point inset, so 184 x 184 here.
        {{300, 200}, 200, {50, 0, 200, 200}, {6, 6, 188, 188}, {8, 8, 184, 184}, {16, 16, 168, 168}},
        {{100, 100}, 100, {0, 0, 100, 100}, {3, 3, 94, 94}, {8, 8, 84, 84}, {8, 8, 84, 84}},
        // Wide enough for 0.94 s to be the narrower limit.
        {{400, 400}, 400, {0, 0, 400, 400}, {12, 12, 376, 376}, {12, 8, 376, 384}, {32, 32, 336, 336}},
        {{10, 40}, 10, {0, 15, 10, 10}, {0.3, 0.3, 9.4, 9.4}, {5, 5, 0, 0}, {0.8, 0.8, 8.4, 8.4}},
    };
    for (const Case& c : cases) {
        const OrbLayout layout = OrbLayout::of(c.space);
        EXPECT_DOUBLE_EQ(layout.size, c.s);
        // QRectF compares approximately, so fractions such as 0.3 need no tolerance of their own.
        EXPECT_EQ(layout.square, c.square) << c.s;
        EXPECT_DOUBLE_EQ(layout.shadowRadius, 0.08 * c.s);
        EXPECT_EQ(layout.depthGlowA, c.depthGlowA) << c.s;
        EXPECT_EQ(layout.depthGlowB, c.depthGlowB) << c.s;
        EXPECT_EQ(layout.coreGlows, c.coreGlows) << c.s;
        EXPECT_DOUBLE_EQ(layout.wavyBlobShift, 0.31 * c.s);
    }
    EXPECT_EQ(OrbLayout::of({300, 200}).rimRings, QRectF(1, 1, 198, 198));
}

TEST(OrbLayers, WhatEachModeDraws) {
    struct Case {
        OrbLayerMode mode;
        bool background, blobs, glows; // switches of the configuration
        OrbLayers drawn;
    };
    // The third flag depends on the mode alone: it is on in full and body even with all switches
    // off. In rim mode the switches change nothing, and just the first and last flags remain.
    const Case cases[] = {
        {OrbLayerMode::full, true, true, true, {true, true, true, true, true, true}},
        {OrbLayerMode::body, true, true, true, {true, true, true, true, true, false}},
        {OrbLayerMode::rim, true, true, true, {true, false, false, false, false, true}},
        {OrbLayerMode::full, false, false, false, {true, false, true, false, false, true}},
        {OrbLayerMode::body, false, true, false, {true, false, true, true, false, false}},
        {OrbLayerMode::rim, false, false, true, {true, false, false, false, false, true}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OrbLayers::of(configuration(c.background, c.blobs, c.glows), c.mode), c.drawn)
            << static_cast<int>(c.mode) << c.background << c.blobs << c.glows;
    }
}

TEST(RealisticShadowModifier, ANearAndAFarLayerScaledByTheRadius) {
    const RealisticShadowModifier shadow({Qt::black}, 16);
    const auto layers = shadow.layers();
    // Far first, since it lies behind the near one.
    EXPECT_DOUBLE_EQ(layers[0].blurRadius, 48);
    // With a radius of 16, the far layer's blur is 3 times the radius and its offset 0.75 times;
    // the near layer's are 0.75 and 0.5 times.
    EXPECT_DOUBLE_EQ(layers[0].opacity, 0.3);
    EXPECT_DOUBLE_EQ(layers[0].offsetY, 12);
    EXPECT_DOUBLE_EQ(layers[1].blurRadius, 12);
    EXPECT_DOUBLE_EQ(layers[1].opacity, 0.5);
    EXPECT_DOUBLE_EQ(layers[1].offsetY, 8);
}

TEST(RealisticShadowModifier, FallsBelowTheContentAndNotSideways) {
    const RealisticShadowModifier shadow({Qt::black}, 8);
    const QImage image = shadow.render(QRect(0, 0, 200, 200), QRectF(50, 50, 100, 100), 1);
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_GT(alpha(100, 152), 0);
    // The content spans 50 to 150, so row 152 lies slightly farther outside it than row 48 does.
    // It is still darker, because both layers are shifted down. Columns 45 and 154 are mirror
    // images about the centre.
    EXPECT_GT(alpha(100, 152), alpha(100, 48));
    EXPECT_NEAR(alpha(45, 100), alpha(154, 100), 1);
    EXPECT_EQ(alpha(0, 0), 0);
    // The near layer is at half opacity, the far one at 0.3: together never opaque.
    EXPECT_LT(alpha(100, 100), 255);
    // Full coverage by both layers gives 1 - 0.5 * 0.7 = 0.65, about 166 of 255.
    EXPECT_GT(alpha(100, 100), 100);
}

TEST(RealisticShadowModifier, AShadowOfTheTransparentColourDrawsNothing) {
    const RealisticShadowModifier shadow({QColor(0, 0, 0, 0)}, 8);
    EXPECT_FALSE(shadow.isVisible());
    const QImage image = shadow.render(QRect(0, 0, 60, 60), QRectF(10, 10, 40, 40), 1);
    // QImage equality covers size and format too, so even an invisible shadow must render a
    // full-sized premultiplied image.
    QImage empty(60, 60, QImage::Format_ARGB32_Premultiplied);
    empty.fill(Qt::transparent);
    EXPECT_EQ(image, empty);
}

} // namespace
} // namespace sorv
