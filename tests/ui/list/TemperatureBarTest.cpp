/*
 * Checks the temperature scale first as plain arithmetic in TemperatureGauge, then as the painted
 * widget TemperatureBar. The gauge turns degrees into a filled fraction, a red flag, a spoken name
 * and the track and fill rectangles. The bar is expected to show that same fraction, colour and
 * name for the degrees it is given.
 */
#include "ui/list/TemperatureBar.h"
#include "ui/list/TemperatureGauge.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace sorv {
namespace {

TEST(TemperatureGauge, FillsAPartOfItsScaleToOneHundredFiveAndTurnsRedAtNinetySevenAndAHalf) {
    // The limit for red includes 97.5 itself. Fractions are clamped to 0 and 1, so 120 fills the
    // bar and -3 leaves it empty; a reading that is not a number counts as empty and not red.
    const struct {
        double celsius;
        double fraction;
        bool red;
    } cases[] = {
        {52.5, 0.5, false},       {97.4, 97.4 / 105, false},
        {97.5, 97.5 / 105, true}, {104, 104.0 / 105, true},
        {120, 1, true},           {105, 1, true},
        {-3, 0, false},           {std::nan(""), 0, false},
    };
    for (const auto& c : cases) {
        const TemperatureGauge gauge(c.celsius);
        EXPECT_DOUBLE_EQ(gauge.fraction(), c.fraction) << c.celsius;
        EXPECT_EQ(gauge.isRed(), c.red) << c.celsius;
    }
}

TEST(TemperatureGauge, AnnouncesTheTruncatedDegreesOnItsScale) {
    EXPECT_EQ(TemperatureGauge(97.6).accessibleName(), "Temperature 97 degrees, bar scale 0 to 105");
    EXPECT_EQ(TemperatureGauge(40).accessibleName(), "Temperature 40 degrees, bar scale 0 to 105");
    // Infinity has no whole degrees to name, so a question mark stands in.
    EXPECT_EQ(TemperatureGauge(INFINITY).accessibleName(), "Temperature ? degrees, bar scale 0 to 105");
}

TEST(TemperatureGauge, TheTrackIsCentredInTheColumnAndTheFillStartsAtItsLeadingEdge) {
    const QRectF column(0, 0, 80, 30);
    // The track lies at (30 - 4) / 2 = 13 from the top.
    EXPECT_EQ(TemperatureGauge::trackRect(column, 4), QRectF(0, 13, 80, 4));
    EXPECT_EQ(TemperatureGauge::fillRect(column, 4, 0.5), QRectF(0, 13, 40, 4));
}

TEST(TemperatureBar, PaintsTheFillInOrangeOrRedOverTheTrack) {
    const auto render = [](double celsius) {
        TemperatureBar bar(4);
        // At 105 pixels wide, one pixel stands for one degree: 52.5 degrees fill up to x = 52.5,
        // so x = 20 is filled and x = 80 is not. Row 15 lies within the track, which spans 13 to
        // 17.
        bar.resize(105, 30);
        bar.setCelsius(celsius);
        QImage image(bar.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        // Without the window background flag, untouched pixels stay transparent, which the alpha
        // checks need.
        bar.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage warm = render(52.5);
    const QColor filled = warm.pixelColor(20, 15);
    // Light palette: system orange.
    EXPECT_EQ(filled.red(), 0xFF);
    EXPECT_NEAR(filled.green(), 0x95, 2);
    // Past the fill lies only the faint track; outside the track's height nothing.
    EXPECT_LT(qAlpha(warm.pixel(80, 15)), 60);
    EXPECT_GT(qAlpha(warm.pixel(80, 15)), 0);
    EXPECT_EQ(qAlpha(warm.pixel(20, 5)), 0);

    const QColor hot = render(100).pixelColor(20, 15);
    EXPECT_EQ(hot.red(), 0xFF);
    // Orange and red share a full red channel; green tells them apart.
    EXPECT_NEAR(hot.green(), 0x3B, 2);
}

TEST(TemperatureBar, FollowsTheTemperatureAndItsName) {
    TemperatureBar bar(4);
    bar.setCelsius(96);
    EXPECT_DOUBLE_EQ(bar.targetFraction(), 96.0 / 105);
    bar.setCelsius(98);
    // The target moves at once to the new reading, and the name changes with it.
    EXPECT_DOUBLE_EQ(bar.targetFraction(), 98.0 / 105);
    EXPECT_EQ(bar.accessibleName(), "Temperature 98 degrees, bar scale 0 to 105");
}

} // namespace
} // namespace sorv
