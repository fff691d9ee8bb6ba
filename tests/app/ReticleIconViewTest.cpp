#include "app/ReticleIconView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPalette>

#include <cmath>
#include <limits>

namespace sorv {
namespace {

struct AppearanceCase {
    LoadZone zone;
    double level;
    double dotOpacity;
    double ringOpacity;
    bool red;
};

TEST(ReticleIconView, FollowsTheAppearanceTable) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const AppearanceCase cases[] = {
        {LoadZone::quiet, 0, 0.35, 0.2, false},     {LoadZone::quiet, 0.9, 0.35, 0.2, false},
        {LoadZone::quiet, nan, 0.35, 0.2, false},   {LoadZone::orange, 0.5, 0.675, 0.275, false},
        {LoadZone::orange, 0, 0.35, 0.2, false},    {LoadZone::orange, 1.7, 1.0, 0.35, false},
        {LoadZone::orange, -0.2, 0.35, 0.2, false}, {LoadZone::orange, nan, 1.0, 0.35, false},
        {LoadZone::red, 0, 1.0, 0.35, true},        {LoadZone::red, 0.8, 1.0, 0.35, true},
    };
    for (const AppearanceCase& c : cases) {
        ReticleIconView view(18);
        view.setLevel(c.level, c.zone);
        const std::string label = std::string(zoneName(c.zone)) + " at " + std::to_string(c.level);
        EXPECT_EQ(view.zone(), c.zone) << label;
        EXPECT_NEAR(view.dotOpacity(), c.dotOpacity, 1e-9) << label;
        EXPECT_NEAR(view.ringOpacity(), c.ringOpacity, 1e-9) << label;
        EXPECT_EQ(view.dotColor(), c.red ? ReticleIconView::systemRed() : ReticleIconView::systemOrange())
            << label;
    }
}

TEST(ReticleIconView, StartsQuietAtLevelZero) {
    const ReticleIconView view(18);
    EXPECT_EQ(view.zone(), LoadZone::quiet);
    EXPECT_NEAR(view.dotOpacity(), 0.35, 1e-9);
    EXPECT_NEAR(view.ringOpacity(), 0.2, 1e-9);
    EXPECT_EQ(view.shownDotColor(), ReticleIconView::systemOrange());
    EXPECT_EQ(view.intrinsicContentSize(), QSizeF(18, 18));
}

TEST(ReticleIconView, PaintsRingAndDotAtThePixelRatio) {
    ReticleIconView view(18);
    view.setLevel(1, LoadZone::orange); // same colour as before, so no fade is under way
    const QImage image = view.render(2).toImage();
    ASSERT_EQ(image.size(), QSize(36, 36));

    const QColor dot = image.pixelColor(18, 18);
    const QColor orange = ReticleIconView::systemOrange();
    EXPECT_NEAR(dot.alphaF(), 1.0, 0.02);
    EXPECT_NEAR(dot.hueF(), orange.hueF(), 0.02);
    EXPECT_EQ(dot.red(), orange.red());

    // 7.25 points from the centre: inside the ring, which runs from 6 to 8.
    const QColor ring = image.pixelColor(32, 18);
    const QColor label = ReticleIconView::labelColor();
    EXPECT_NEAR(ring.alphaF(), 0.35, 0.02);
    EXPECT_NEAR(ring.red(), label.red(), 3);
    EXPECT_NEAR(ring.green(), label.green(), 3);
    EXPECT_NEAR(ring.blue(), label.blue(), 3);

    // 4.25 points out: between the dot and the ring. The corner lies outside the ring.
    EXPECT_EQ(image.pixelColor(26, 18).alpha(), 0);
    EXPECT_EQ(image.pixelColor(18, 26).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(ReticleIconView, QuietDotIsFaint) {
    const ReticleIconView view(18);
    const QImage image = view.render(2).toImage();
    EXPECT_NEAR(image.pixelColor(18, 18).alphaF(), 0.35, 0.02);
    EXPECT_NEAR(image.pixelColor(32, 18).alphaF(), 0.2, 0.02);
}

// Light and dark palettes as a desktop would switch between them.
class AppearanceSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = QApplication::palette();
        QApplication::setPalette(palette(QColor(0xEE, 0xEE, 0xEE), Qt::black));
    }
    void TearDown() override { QApplication::setPalette(saved_); }

    static QPalette palette(const QColor& window, const QColor& text) {
        QPalette p;
        p.setColor(QPalette::Window, window);
        p.setColor(QPalette::WindowText, text);
        return p;
    }
    static void goDark() { QApplication::setPalette(palette(QColor(0x20, 0x20, 0x20), Qt::white)); }

    QPalette saved_;
};

TEST_F(AppearanceSwitch, RecoloursTheRingAlwaysAndTheDotOnlyWhenQuiet) {
    const QColor lightOrange(0xFF, 0x95, 0x00);
    const QColor lightRed(0xFF, 0x3B, 0x30);
    struct Case {
        LoadZone zone;
        QColor dotAfter;
    };
    const Case cases[] = {
        {LoadZone::quiet, QColor(0xFF, 0x9F, 0x0A)},
        {LoadZone::orange, lightOrange},
        {LoadZone::red, lightRed},
    };
    for (const Case& c : cases) {
        QApplication::setPalette(palette(QColor(0xEE, 0xEE, 0xEE), Qt::black));
        ReticleIconView view(18);
        view.setLevel(0.5, c.zone);
        EXPECT_EQ(view.ringColor(), QColor(Qt::black));
        EXPECT_EQ(view.dotColor(), c.zone == LoadZone::red ? lightRed : lightOrange);

        goDark(); // the view hears of it through the application's palette change
        EXPECT_EQ(view.ringColor(), QColor(Qt::white)) << zoneName(c.zone);
        EXPECT_EQ(view.dotColor(), c.dotAfter) << zoneName(c.zone);
    }
}

TEST_F(AppearanceSwitch, NextLevelTakesTheDarkColours) {
    ReticleIconView view(18);
    view.setLevel(0.9, LoadZone::red);
    goDark();
    view.setLevel(0.9, LoadZone::red);
    EXPECT_EQ(view.dotColor(), QColor(0xFF, 0x45, 0x3A));
}

} // namespace
} // namespace sorv
