/*
 * Checks the blob from its geometry up to the widget. Six corners in unit coordinates pass through
 * movingPoints, which places them on a canvas and shifts each along a small orbit by the phase,
 * and outline joins the results with curves. These functions are compared with numbers worked out
 * by hand; the last test renders the widget itself under a fixed clock.
 */
#include "orb/WavyBlobView.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace sorv {
namespace {

// Path elements can be passed too, as QPainterPath::Element converts to QPointF.
void expectNear(QPointF actual, QPointF expected, double tolerance, const char* what) {
    EXPECT_NEAR(actual.x(), expected.x(), tolerance) << what;
    EXPECT_NEAR(actual.y(), expected.y(), tolerance) << what;
}

TEST(WavyBlobView, StartsFromAHexagonReachingBeyondTheUnitSquare) {
    // The corners lie 60 degrees apart on a circle of radius 0.9 about (0.5, 0.5): h is 0.9 * sin
    // 60, about 0.779, and 0.95 is 0.5 + 0.9 * cos 60.
    const double h = 0.45 * std::sqrt(3.0);
    const QPointF expected[] = {{1.4, 0.5},  {0.95, 0.5 + h}, {0.05, 0.5 + h},
                                {-0.4, 0.5}, {0.05, 0.5 - h}, {0.95, 0.5 - h}};
    const auto points = WavyBlobView::initialPoints();
    for (std::size_t k = 0; k < points.size(); ++k) {
        expectNear(points[k], expected[k], 1e-12, "corner");
    }
    const WavyBlobView view(Qt::white, 10);
    EXPECT_EQ(view.points(), points);
}

TEST(WavyBlobView, CornersAndControlPointsOnAHundredPointCanvas) {
    const auto points = WavyBlobView::initialPoints();
    const QSizeF canvas(100, 100);
    const auto q = WavyBlobView::movingPoints(points, canvas, 0);
    expectNear(q[0], {90.5, 56.75}, 1e-9, "q0");
    // At rest corner 1 is at (70.25, 85.07); its orbit of radius 0.15 * 45 = 6.75 adds (5.85,
    // 3.38). The expected values have one decimal, hence the wider tolerance.
    expectNear(q[1], {76.1, 88.4}, 0.05, "q1");
    expectNear(q[3], {9.5, 43.25}, 1e-9, "q3");

    const QPainterPath path = WavyBlobView::outline(points, canvas, 0);
    // A start and six curves of three elements each, the last ending where the path began.
    ASSERT_EQ(path.elementCount(), 1 + 6 * 3);
    EXPECT_TRUE(path.elementAt(0).isMoveTo());
    expectNear(path.elementAt(0), q[0], 1e-9, "start");
    EXPECT_TRUE(path.elementAt(1).isCurveTo());
    expectNear(path.elementAt(1), {88.1, 71.4}, 0.05, "control 1");
    expectNear(path.elementAt(2), {88.4, 80.1}, 0.05, "control 2");
    expectNear(path.elementAt(3), q[1], 1e-9, "first curve's end");
    expectNear(path.elementAt(18), q[0], 1e-9, "closing end");
}

TEST(WavyBlobView, AWideCanvasScalesByItsShortSideAroundItsCentre) {
    const auto q = WavyBlobView::movingPoints(WavyBlobView::initialPoints(), QSizeF(100, 50), 0);
    // R = 22.5 about (50, 25): corner 0 rests at 0.9 R right of the centre, its orbit 0.15 R below.
    expectNear(q[0], {50 + 22.5 * 0.9, 25 + 22.5 * 0.15}, 1e-9, "q0");
    expectNear(q[3], {50 - 22.5 * 0.9, 25 - 22.5 * 0.15}, 1e-9, "q3");
}

TEST(WavyBlobView, ThePhaseRepeatsEveryLoopAndEachSixthMovesTheOrbitsOnByOneCorner) {
    const double loop = 105;
    for (const double t : {0.0, 12.5, -40.0, 7e8}) {
        EXPECT_NEAR(WavyBlobView::phase(t + loop, loop), WavyBlobView::phase(t, loop), 1e-6) << t;
        EXPECT_GE(WavyBlobView::phase(t, loop), -0.5);
        EXPECT_LE(WavyBlobView::phase(t, loop), 0.5);
    }
    const auto points = WavyBlobView::initialPoints();
    const QSizeF canvas(100, 100);
    const auto rest = WavyBlobView::movingPoints(points, canvas, 0);
    const auto later = WavyBlobView::movingPoints(points, canvas, 1.0 / 6);
    // Taking away the corner's resting place, with 45 as the radius R of this canvas, leaves only
    // its shift along the orbit.
    const auto offset = [&](const WavyBlobView::Points& q, std::size_t i) {
        const QPointF centre(50, 50);
        return q[i] - (centre + 45 * (points[i] - QPointF(0.5, 0.5)));
    };
    // Stops one short, because the last corner has no i + 1 to compare with.
    for (std::size_t i = 0; i + 1 < points.size(); ++i) {
        expectNear(offset(later, i), offset(rest, i + 1), 1e-9, "orbit");
    }

    // An orb at speed 0 gives an endless loop: the blob stands still; a negative loop runs backwards.
    const double endless = std::numeric_limits<double>::infinity();
    for (const double t : {0.0, 3.0, 1e9}) {
        EXPECT_EQ(WavyBlobView::phase(t, endless), 0) << t;
    }
    EXPECT_DOUBLE_EQ(WavyBlobView::phase(10, -loop), -WavyBlobView::phase(10, loop));
}

TEST(WavyBlobView, DrawsTheSameBlobOnEveryFrameOfAFixedClockAndKeepsTicking) {
    WavyBlobView view(Qt::white, 105);
    view.resize(60, 60);
    setOrbClock(&view, 30);
    view.show();
    // The clock was fixed before show(), so this proves that a fixed clock does not stop the
    // timer; below, hiding does.
    EXPECT_TRUE(view.isAnimating());
    const QImage first = view.grab().toImage();
    EXPECT_EQ(view.grab().toImage(), first);
    // A quarter of the loop later the corners stand elsewhere on their orbits, so the picture must
    // differ.
    setOrbClock(&view, 30 + 105.0 / 4);
    EXPECT_NE(view.grab().toImage(), first);
    view.hide();
    EXPECT_FALSE(view.isAnimating());
}

} // namespace
} // namespace sorv
