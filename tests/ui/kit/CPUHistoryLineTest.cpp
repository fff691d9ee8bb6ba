/*
 * Checks how a CPU history with gaps becomes line segments and then pixels. Values run from 0 to
 * 100 and gaps are empty optionals; the shape drops leading gaps, spreads the remaining slots
 * evenly over a rectangle and starts a new run after each gap. Most tests compare those runs as
 * coordinates, and the last one paints a shape into a transparent image and looks at the alpha.
 */
#include "ui/kit/CPUHistoryLine.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>

namespace sorv {
namespace {

constexpr auto none = std::nullopt;
using Runs = std::vector<std::vector<QPointF>>;

// The default frame is 44 by 20, so one percent is 0.2 high and y grows downwards: 10 lies at 20 -
// 2 = 18 and 90 at 2.
Runs segmentsOf(const HistoryValues& values, const QRectF& rect = QRectF(0, 0, 44, 20)) {
    return CPUHistoryShape(values).segments(rect);
}

TEST(CPUHistoryShape, RunsOfValuesBecomeLinesAndGapsBreakThem) {
    // With n slots left after trimming, slot i lies at 44 * i / (n - 1), so three slots are 22
    // apart. A single remaining slot gives no run at all. Values are held to 0..100, which puts
    // 150 at y 0 and -5 at y 20; not-a-number is placed like 0.
    const struct {
        const char* name;
        HistoryValues values;
        Runs runs;
    } cases[] = {
        {"empty", {}, {}},
        {"only gaps", {none, none, none}, {}},
        {"only the last value", {none, none, 50.0}, {}},
        {"two values", {10.0, 90.0}, {{QPointF(0, 18), QPointF(44, 2)}}},
        {"two dots", {10.0, none, 20.0}, {{QPointF(0, 18)}, {QPointF(44, 16)}}},
        {"trailing gap keeps its slot", {10.0, 20.0, none}, {{QPointF(0, 18), QPointF(22, 16)}}},
        {"leading gaps dropped",
         {none, none, 30.0, 40.0, 50.0},
         {{QPointF(0, 14), QPointF(22, 12), QPointF(44, 10)}}},
        {"out of range and not a number",
         {150.0, -5.0, std::nan("")},
         {{QPointF(0, 0), QPointF(22, 20), QPointF(44, 20)}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(segmentsOf(c.values), c.runs) << c.name;
    }
}

TEST(CPUHistoryShape, TrimsOnlyLeadingGaps) {
    // Gaps in the middle and at the end keep their slots, since dropping them would shift the
    // values in time.
    EXPECT_EQ(CPUHistoryShape::trimmed({none, 1.0, none, 2.0, none}), (HistoryValues{1.0, none, 2.0, none}));
    EXPECT_EQ(CPUHistoryShape::trimmed({1.0, none}), (HistoryValues{1.0, none}));
    EXPECT_TRUE(CPUHistoryShape::trimmed({none, none}).empty());
}

TEST(CPUHistoryShape, FiveHoursWithGapsSpreadOverTheFrameInSlotsOfEqualWidth) {
    // 300 minutes: 10 without data, then an hour of data, a 30-minute gap, a lone minute, a gap, the rest.
    HistoryValues values(300, none);
    // Indices 10 to 69 hold 60 values. Trimming removes the first 10 slots, so index 100 becomes
    // slot 90 and the lone minute lies 90 steps from the left edge.
    for (int i = 10; i < 70; ++i) {
        values[i] = 25.0;
    }
    values[100] = 75.0;
    for (int i = 150; i < 300; ++i) {
        values[i] = static_cast<double>(i % 100);
    }
    const QRectF frame(3, 2, 44, 20);
    const Runs runs = segmentsOf(values, frame);
    ASSERT_EQ(runs.size(), 3u);
    // 290 slots after trimming: the first value sits on the left edge, the last on the right.
    const double step = 44.0 / 289.0;
    EXPECT_EQ(runs[0].size(), 60u);
    EXPECT_DOUBLE_EQ(runs[0].front().x(), 3);
    EXPECT_DOUBLE_EQ(runs[0][1].x() - runs[0][0].x(), step);
    EXPECT_DOUBLE_EQ(runs[0].front().y(), 22 - 0.25 * 20);
    ASSERT_EQ(runs[1].size(), 1u);
    EXPECT_DOUBLE_EQ(runs[1].front().x(), 3 + 90 * step);
    EXPECT_DOUBLE_EQ(runs[1].front().y(), 22 - 0.75 * 20);
    EXPECT_EQ(runs[2].size(), 150u);
    EXPECT_DOUBLE_EQ(runs[2].back().x(), 47);
    // The last value is 299 % 100 = 99, and the frame's bottom is at 2 + 20 = 22.
    EXPECT_DOUBLE_EQ(runs[2].back().y(), 22 - 0.99 * 20);
}

TEST(CPUHistoryShape, AFullFiveHoursIsSpacedByAThreeHundredthOfTheWidth) {
    // 300 values have 299 intervals between them, so the width is divided by 299.
    const Runs runs = segmentsOf(HistoryValues(300, 50.0));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_DOUBLE_EQ(runs[0][1].x() - runs[0][0].x(), 44.0 / 299.0);
}

TEST(CPUHistoryLine, DrawsALoneValueAsADotAndNothingForOneEntry) {
    const auto paintedPixels = [](const HistoryValues& values) {
        QImage image(44, 20, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        CPUHistoryLine::paint(painter, CPUHistoryShape(values), QRectF(0, 0, 44, 20), Qt::black);
        // Painting has to end before the pixels are read and the image is returned.
        painter.end();
        int painted = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                painted += qAlpha(image.pixel(x, y)) > 0 ? 1 : 0;
            }
        }
        return std::pair(painted, image);
    };
    EXPECT_EQ(paintedPixels({50.0}).first, 0);
    // Five slots over 44 are 11 apart, so the two values land at x 0 and 22, and x 11 is the gap
    // between them. The trailing gaps count towards the spacing.
    const auto [dots, image] = paintedPixels({50.0, none, 50.0, none, none});
    EXPECT_GT(dots, 0);
    // A dot at the left edge's middle and one at the middle slot; nothing drawn between them.
    EXPECT_GT(qAlpha(image.pixel(0, 10)), 0);
    EXPECT_GT(qAlpha(image.pixel(22, 10)), 0);
    EXPECT_EQ(qAlpha(image.pixel(11, 10)), 0);
}

} // namespace
} // namespace sorv
