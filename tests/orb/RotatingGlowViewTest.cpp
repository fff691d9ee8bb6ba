#include "orb/RotatingGlowView.h"

#include <gtest/gtest.h>

#include <QImage>

namespace sorv {
namespace {

TEST(RotatingGlowView, TurnsFromTheTimeAlone) {
    struct Case {
        double speed;
        double t;
        RotationDirection direction;
        double degrees;
    };
    const Case cases[] = {
        {90, 1, RotationDirection::clockwise, 90},
        {90, 5, RotationDirection::clockwise, 90}, // a period of 4 s later
        {90, 1, RotationDirection::counterClockwise, -90},
        {0, 1234.5, RotationDirection::clockwise, 0}, // no speed, no turn
        {90, -1, RotationDirection::clockwise, -90},  // a clock before the reference date
        {-90, 1, RotationDirection::clockwise, -90},  // a negative speed runs backwards
        {45, 2, RotationDirection::clockwise, 90},    // half the speed at twice the time
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(RotatingGlowView::angle(c.t, c.speed, c.direction), c.degrees, 1e-9)
            << c.speed << " deg/s at " << c.t;
    }
    // Through the reference date the motion goes on without a jump.
    EXPECT_NEAR(RotatingGlowView::angle(-0.001, 90, RotationDirection::clockwise),
                RotatingGlowView::angle(0.001, 90, RotationDirection::clockwise), 0.2);
}

TEST(RotatingGlowView, ACrescentHugsTheTopOfTheCircleInscribedInItsRectangle) {
    const QImage glow = RotatingGlowView::crescent(QSize(200, 100), QRectF(0, 0, 200, 100), Qt::white);
    const auto alpha = [&](int x, int y) { return qAlpha(glow.pixel(x, y)); };
    // The circle is 100 across, centred.
    EXPECT_GT(alpha(100, 6), 60);
    EXPECT_EQ(alpha(100, 97), 0);
    EXPECT_EQ(alpha(45, 50), 0);
    EXPECT_EQ(alpha(155, 50), 0);
    EXPECT_EQ(alpha(5, 5), 0);
    // Thickest at its middle, thinning towards both sides alike.
    EXPECT_GT(alpha(100, 10), alpha(69, 20));
    EXPECT_NEAR(alpha(69, 20), alpha(130, 20), 1);
    EXPECT_GT(alpha(100, 10), alpha(100, 45));
}

TEST(RotatingGlowView, StopsItsFrameTimerOnAFixedClockAndRedrawsWhenTheClockChanges) {
    RotatingGlowView view(Qt::white, 90, RotationDirection::clockwise);
    view.resize(60, 60);
    view.show();
    EXPECT_TRUE(view.isAnimating());

    setOrbClock(&view, 1);
    EXPECT_FALSE(view.isAnimating());
    const QImage quarter = view.grab().toImage();
    EXPECT_EQ(view.grab().toImage(), quarter);
    setOrbClock(&view, 5); // a full turn later
    EXPECT_EQ(view.grab().toImage(), quarter);
    setOrbClock(&view, 2);
    EXPECT_NE(view.grab().toImage(), quarter);

    setOrbClock(&view, std::nullopt);
    EXPECT_TRUE(view.isAnimating());
    view.hide();
    EXPECT_FALSE(view.isAnimating());
}

} // namespace
} // namespace sorv
