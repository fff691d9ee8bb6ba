#include "orb/OrbView.h"
#include "orb/OrbShadowLayer.h"

#include <gtest/gtest.h>

#include <QImage>

#include <utility>

namespace sorv {
namespace {

OrbConfiguration sample(double speed = 1, bool shadow = true, bool glows = true, double intensity = 0.8) {
    return OrbConfiguration({QColor(20, 11, 58), QColor(59, 31, 143), QColor(138, 92, 246)},
                            QColor(94, 231, 255), intensity, true, true, false, glows, shadow, speed);
}

// What the view paints, as the window system would ask for it, at the given pixel ratio.
QImage picture(OrbView& view, double ratio = 1) {
    QImage image(qRound(view.width() * ratio), qRound(view.height() * ratio),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    view.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage pictureAt(OrbConfiguration config, std::optional<double> clock, QSize size = {80, 80},
                 OrbLayerMode mode = OrbLayerMode::full, double ratio = 1) {
    OrbView view(std::move(config));
    view.resize(size);
    setOrbClock(&view, clock);
    setOrbLayerMode(&view, mode);
    return picture(view, ratio);
}

TEST(OrbView, AFixedClockGivesAFixedPicture) {
    const QImage first = pictureAt(sample(), 1000.25);
    EXPECT_EQ(pictureAt(sample(), 1000.25), first);
    EXPECT_NE(pictureAt(sample(), 1010.25), first);

    // Drawn again by the same view, from what it keeps.
    OrbView view(sample());
    view.resize(80, 80);
    setOrbClock(&view, 1000.25);
    EXPECT_EQ(picture(view), first);
    EXPECT_EQ(picture(view), first);
    // At a pixel ratio of 2 it is drawn with twice the pixels, not scaled up.
    const QImage sharp = picture(view, 2);
    EXPECT_EQ(sharp.size(), QSize(160, 160));
    EXPECT_NE(sharp, first.scaled(160, 160));
}

TEST(OrbView, WhatItKeepsNeverOutlivesTheSizeOrModeItWasMadeFor) {
    // One view drawn across changes of its size, its space and its layer mode draws what a new view
    // would draw at each step.
    struct Step {
        QSize size;
        OrbLayerMode mode;
    };
    const Step steps[] = {{{80, 80}, OrbLayerMode::full},  {{120, 120}, OrbLayerMode::full},
                          {{120, 90}, OrbLayerMode::full}, {{120, 90}, OrbLayerMode::rim},
                          {{120, 90}, OrbLayerMode::body}, {{80, 80}, OrbLayerMode::full}};
    OrbView view(sample());
    setOrbClock(&view, 3.5);
    for (const Step& step : steps) {
        view.resize(step.size);
        setOrbLayerMode(&view, step.mode);
        EXPECT_EQ(picture(view), pictureAt(sample(), 3.5, step.size, step.mode))
            << step.size.width() << "x" << step.size.height() << " mode " << static_cast<int>(step.mode);
    }
}

TEST(OrbView, EveryMotionScalesWithTheSpeed) {
    // Twice the speed at half the time is the same picture; binary fractions keep the arithmetic exact.
    EXPECT_EQ(pictureAt(sample(2), 18.75), pictureAt(sample(1), 37.5));
    EXPECT_EQ(pictureAt(sample(4), 1.5), pictureAt(sample(1), 6.0));
    EXPECT_NE(pictureAt(sample(2), 37.5), pictureAt(sample(1), 37.5));
    // At speed 0 nothing moves.
    EXPECT_EQ(pictureAt(sample(0), 5.0), pictureAt(sample(0), 50000.0));
}

TEST(OrbView, LayerModesAndSwitches) {
    // A 200-point orb in a taller space, so that the shadow below it shows.
    const QSize space(200, 240);
    const QPoint centre(100, 120);
    // Where the rings' gradient is brightest.
    const QPoint nearEdge(100, 216);
    const QPoint belowOrb(100, 228);
    const auto alpha = [](const QImage& image, QPoint p) { return qAlpha(image.pixel(p)); };
    const QImage full = pictureAt(sample(), 0, space);
    const QImage body = pictureAt(sample(), 0, space, OrbLayerMode::body);

    EXPECT_EQ(alpha(full, centre), 255);
    // The rim rings brighten the edge; the body alone lacks them.
    EXPECT_EQ(body.pixel(centre), full.pixel(centre));
    EXPECT_NE(body.pixel(nearEdge), full.pixel(nearEdge));
    EXPECT_GT(alpha(full, belowOrb), 0);
    EXPECT_EQ(body.pixel(belowOrb), full.pixel(belowOrb));

    // The rim alone: light at the edge over the same shadow, which is all there is in the middle.
    const QImage rim = pictureAt(sample(), 0, space, OrbLayerMode::rim);
    EXPECT_EQ(rim.pixel(belowOrb), full.pixel(belowOrb));
    const QImage rimAlone = pictureAt(sample(1, false), 0, space, OrbLayerMode::rim);
    EXPECT_EQ(alpha(rimAlone, centre), 0);
    EXPECT_GT(alpha(rimAlone, nearEdge), 0);

    // Without the shadow nothing shows below the orb.
    EXPECT_EQ(alpha(pictureAt(sample(1, false), 0, space), belowOrb), 0);

    // Core glows of no intensity are as good as none; full intensity differs from both.
    const QImage noGlows = pictureAt(sample(1, true, false), 0, space);
    EXPECT_EQ(pictureAt(sample(1, true, true, 0), 0, space), noGlows);
    EXPECT_NE(pictureAt(sample(1, true, true, 1), 0, space), noGlows);
}

// An orb of 100 points in a larger parent, drawn as the window system would draw the parent.
struct OrbInParent {
    QWidget parent;
    OrbView* orb = new OrbView(sample(), &parent);

    OrbInParent() {
        parent.resize(300, 300);
        orb->setGeometry(100, 50, 100, 100);
        setOrbClock(&parent, 2.0);
    }
    QImage picture() {
        QImage image(parent.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        parent.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    }
};

TEST(OrbView, ItsShadowReachesPastItsBoundsWithoutASeam) {
    OrbInParent scene;
    const QImage image = scene.picture();
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    // Below the view, and beside it on both sides.
    EXPECT_GT(alpha(150, 155), 20);
    EXPECT_GT(alpha(150, 170), 0);
    EXPECT_GT(alpha(96, 120), 0);
    EXPECT_GT(alpha(203, 120), 0);
    EXPECT_NEAR(alpha(96, 120), alpha(203, 120), 1);
    // Where the view's edge crosses the shadow and no orb is drawn, the shadow goes on as it was: the step
    // across the edge is no steeper than the steps on either side of it.
    struct Edge {
        QPoint inside;
        QPoint outward; // one pixel, across the edge
    };
    for (const Edge& edge : {Edge{{100, 140}, {-1, 0}}, Edge{{199, 140}, {1, 0}}, Edge{{120, 149}, {0, 1}},
                             Edge{{180, 149}, {0, 1}}}) {
        const auto at = [&](int steps) {
            const QPoint p = edge.inside + edge.outward * steps;
            return alpha(p.x(), p.y());
        };
        EXPECT_GT(at(0), 0);
        const int across = std::abs(at(1) - at(0));
        EXPECT_LE(across, std::max(std::abs(at(0) - at(-1)), std::abs(at(2) - at(1))) + 1)
            << edge.inside.x() << "," << edge.inside.y() << ": " << at(-1) << " " << at(0) << " | " << at(1)
            << " " << at(2);
    }
    // Far from the orb there is nothing, and the orb itself is drawn over its shadow.
    EXPECT_EQ(alpha(2, 2), 0);
    EXPECT_EQ(alpha(150, 100), 255);
    OrbView alone(sample());
    alone.resize(100, 100);
    setOrbClock(&alone, 2.0);
    EXPECT_EQ(image.copy(100, 50, 100, 100).pixel(50, 30), picture(alone).pixel(50, 30));
}

TEST(OrbView, ItsShadowFollowsItsPlaceVisibilityStackingAndParent) {
    OrbInParent scene;
    const auto layers = [](const QWidget& parent) { return parent.findChildren<OrbShadowLayer*>(); };
    ASSERT_EQ(layers(scene.parent).size(), 1);
    OrbShadowLayer* layer = layers(scene.parent).front();
    const auto shadowBelow = [&](QPoint orbAt) {
        return qAlpha(scene.picture().pixel(orbAt + QPoint(50, 106)));
    };

    scene.orb->move(20, 120);
    EXPECT_GT(shadowBelow({20, 120}), 0);
    EXPECT_EQ(shadowBelow({100, 50}), 0);

    scene.orb->hide();
    EXPECT_EQ(shadowBelow({20, 120}), 0);
    scene.orb->show();
    EXPECT_GT(shadowBelow({20, 120}), 0);

    // Raised above a sibling and lowered beneath it, the orb keeps its shadow just beneath itself.
    auto* sibling = new QWidget(&scene.parent);
    const auto below = [&](const QWidget* a, const QWidget* b) {
        return scene.parent.children().indexOf(a) < scene.parent.children().indexOf(b);
    };
    scene.orb->raise();
    EXPECT_TRUE(below(layer, scene.orb));
    EXPECT_TRUE(below(sibling, layer));
    scene.orb->lower();
    EXPECT_TRUE(below(layer, scene.orb));
    EXPECT_TRUE(below(scene.orb, sibling));

    QWidget elsewhere;
    scene.orb->setParent(&elsewhere);
    EXPECT_TRUE(layers(scene.parent).isEmpty());
    EXPECT_EQ(layers(elsewhere).size(), 1);
    delete scene.orb;
    EXPECT_TRUE(layers(elsewhere).isEmpty());
}

TEST(OrbView, ATranslucentBackgroundLetsTheDepthGlowShowThrough) {
    const auto config = [](int alpha) {
        return OrbConfiguration({QColor(20, 11, 58, alpha)}, QColor(94, 231, 255), 0, true, false, false,
                                false, false, 1);
    };
    // The first depth glow slips in behind what is drawn, so only a see-through background shows it.
    const QImage clear = pictureAt(config(100), 0);
    const QImage solid = pictureAt(config(255), 0);
    EXPECT_GT(qAlpha(clear.pixel(40, 8)), 100);
    EXPECT_EQ(qAlpha(solid.pixel(40, 40)), 255);
}

TEST(OrbView, AnimatesWhileShownAndTheClockRuns) {
    OrbView view(sample());
    view.resize(40, 40);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.layerMode(), OrbLayerMode::full);
    view.show();
    EXPECT_TRUE(view.isAnimating());
    setOrbClock(&view, 12.0);
    setOrbLayerMode(&view, OrbLayerMode::rim);
    EXPECT_FALSE(view.isAnimating());
    EXPECT_EQ(view.layerMode(), OrbLayerMode::rim);
    setOrbClock(&view, std::nullopt);
    EXPECT_TRUE(view.isAnimating());
    view.hide();
    EXPECT_FALSE(view.isAnimating());
}

TEST(OrbView, TinySpacesStillDrawARoundOrb) {
    // Below 16 points the second depth glow has no room at all.
    for (const QSize size : {QSize(30, 1), QSize(5, 5), QSize(12, 40)}) {
        OrbView view(sample());
        view.resize(size);
        setOrbClock(&view, 3.0);
        const QImage image = picture(view);
        ASSERT_EQ(image.size(), size);
        const int s = std::min(size.width(), size.height());
        EXPECT_GT(qAlpha(image.pixel(size.width() / 2, size.height() / 2)), 0) << size.width() << "x" << s;
    }
}

} // namespace
} // namespace sorv
