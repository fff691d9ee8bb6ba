#include "app/ReticleIconView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QSignalSpy>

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

    // 7.25 points from the centre: inside the ring, which runs from 6 to 8, at its strongest.
    const QColor ring = image.pixelColor(32, 18);
    EXPECT_NEAR(ring.alphaF(), 1.0, 0.02);
    EXPECT_EQ(ring.rgb(), ReticleIconView::lightRing().rgb());
    // 8.5 and 5.5 points out: the outline on either side of the ring.
    for (const int x : {35, 29}) {
        const QColor outline = image.pixelColor(x, 18);
        EXPECT_GT(outline.alphaF(), 0.9) << x;
        EXPECT_LT(outline.lightnessF(), 0.1) << x;
    }

    // 4.25 points out: between the dot and the ring. The corner lies outside the ring.
    EXPECT_EQ(image.pixelColor(26, 18).alpha(), 0);
    EXPECT_EQ(image.pixelColor(18, 26).alpha(), 0);
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
}

TEST(ReticleIconView, QuietDotAndRingAreFainter) {
    const ReticleIconView view(18);
    const QImage image = view.render(2).toImage();
    EXPECT_NEAR(image.pixelColor(18, 18).alphaF(), 0.35, 0.02);
    EXPECT_NEAR(image.pixelColor(32, 18).alphaF(), 0.2 / 0.35, 0.02);
}

// WCAG's relative luminance and contrast ratio.
double luminance(const QColor& c) {
    const auto channel = [](double v) {
        return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least, over the whole way round, of the best contrast a line across the ring finds against the
// panel: a ring that reads all round, not a few pixels that do.
double weakestContrastAround(const QImage& picture, const QColor& panel) {
    QImage shown(picture.size(), QImage::Format_RGB32);
    shown.fill(panel);
    QPainter(&shown).drawImage(0, 0, picture);
    const double scale = picture.width() / 18.0;
    const double centre = picture.width() / 2.0;
    double weakest = std::numeric_limits<double>::infinity();
    for (int step = 0; step < 72; ++step) {
        const double angle = step * 2 * M_PI / 72;
        double best = 1;
        for (double r = 4.5 * scale; r < 9 * scale; r += 0.25) {
            const int x = static_cast<int>(centre + r * std::cos(angle));
            const int y = static_cast<int>(centre + r * std::sin(angle));
            if (shown.rect().contains(x, y)) {
                best = std::max(best, contrast(shown.pixelColor(x, y), panel));
            }
        }
        weakest = std::min(weakest, best);
    }
    return weakest;
}

TEST(ReticleIconView, RingReadsOnBlackGreyAndWhitePanelsAtEverySize) {
    const QColor panels[] = {QColor(Qt::black), QColor(0x3c, 0x3c, 0x3c), QColor(Qt::white)};
    // The tray's sizes at one and two device pixels a point, and the StatusNotifier sizes.
    const int sizes[] = {16, 18, 22, 24, 32, 36, 48};
    const ReticleIconView quiet(18); // the faintest ring
    for (const int size : sizes) {
        const QImage picture = quiet.picture(size);
        ASSERT_EQ(picture.size(), QSize(size, size));
        for (const QColor& panel : panels) {
            EXPECT_GE(weakestContrastAround(picture, panel), 3.0)
                << size << " px on " << panel.name().toStdString();
        }
    }
}

TEST(ReticleIconView, TheTraysForegroundColoursTheRingWithoutOutline) {
    ReticleIconView view(18);
    view.setLevel(1, LoadZone::orange);
    const QColor foreground(0xDA, 0xDC, 0xE0);
    view.setTrayForeground(foreground);
    EXPECT_EQ(view.ringColor(), foreground);
    EXPECT_FALSE(view.outlineColor());

    const QImage image = view.picture(36);
    EXPECT_EQ(image.pixelColor(32, 18).rgb(), foreground.rgb());
    EXPECT_LT(image.pixelColor(35, 18).alphaF(), 0.1);
    EXPECT_LT(image.pixelColor(29, 18).alphaF(), 0.1);

    // A tray that stops telling its colours gives the light ring back.
    view.setTrayForeground(std::nullopt);
    EXPECT_EQ(view.ringColor(), ReticleIconView::lightRing());
    EXPECT_GT(view.picture(36).pixelColor(35, 18).alphaF(), 0.9);
}

TEST(ReticleIconView, AskForANewPictureOnlyWhenTheTraysColourChanges) {
    ReticleIconView view(18);
    QSignalSpy changes(&view, &ReticleIconView::changed);
    view.setTrayForeground(QColor(Qt::white));
    view.setTrayForeground(QColor(Qt::white));
    view.setTrayForeground(std::nullopt);
    view.setTrayForeground(std::nullopt);
    EXPECT_EQ(changes.size(), 2);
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

// The ring keeps its colour: the program's palette says nothing of the panel under the icon.
TEST_F(AppearanceSwitch, RecoloursTheDotOnlyWhenQuiet) {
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
        EXPECT_EQ(view.ringColor(), ReticleIconView::lightRing());
        EXPECT_EQ(view.dotColor(), c.zone == LoadZone::red ? lightRed : lightOrange);

        goDark(); // the view hears of it through the application's palette change
        EXPECT_EQ(view.ringColor(), ReticleIconView::lightRing()) << zoneName(c.zone);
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
