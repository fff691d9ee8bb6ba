#include "panel/PaintCache.h"

#include "common/ImageDifference.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QString>

#include <algorithm>
#include <cstdlib>

namespace sorv {
namespace {

// A diagonal stripe and an anti-aliased circle: anything but uniform, so a misplaced part shows.
void drawPicture(QPainter& painter) {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(QRect(10, 0, 8, 150), QColor(200, 30, 30, 180));
    painter.setBrush(QColor(30, 30, 220));
    painter.drawEllipse(QRectF(20.5, 5.5, 30, 130));
}

QImage canvas(QSize size, qreal ratio = 1) {
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    return image;
}

TEST(PaintCache, PartsRepaintedOneByOneMatchTheWholePictureDrawnOnce) {
    // Taller than the strips a tall part is drawn in.
    const QSize size(60, 150);
    for (const qreal ratio : {1.0, 2.0}) {
        QImage direct = canvas(size, ratio);
        {
            QPainter painter(&direct);
            drawPicture(painter);
        }

        PaintCache cache;
        QImage pieced = canvas(size, ratio);
        int draws = 0;
        const auto draw = [&draws](QPainter& painter) {
            ++draws;
            drawPicture(painter);
        };
        // Left half, then the right half in two strips, the way a moving figure dirties the card.
        for (const QRegion& dirty :
             {QRegion(0, 0, 30, 150), QRegion(30, 0, 30, 25) + QRect(30, 25, 30, 125)}) {
            QPainter painter(&pieced);
            painter.setClipRegion(dirty);
            cache.paint(painter, dirty, size, 7, draw);
        }
        EXPECT_EQ(draws, 1) << ratio;
        EXPECT_EQ(pieced, direct) << ratio;
    }
}

TEST(PaintCache, DrawsAgainOnlyWhenTheSizeOrTheKeyChanges) {
    PaintCache cache;
    QImage target = canvas(QSize(80, 80));
    QPainter painter(&target);
    int draws = 0;
    const auto draw = [&draws](QPainter&) { ++draws; };

    struct Step {
        QSize size;
        std::size_t key;
        int drawsAfter;
    };
    for (const Step step : {Step{{60, 40}, 1, 1}, Step{{60, 40}, 1, 1}, Step{{60, 41}, 1, 2},
                            Step{{60, 41}, 2, 3}, Step{{60, 41}, 2, 3}, Step{{0, 41}, 2, 3}}) {
        cache.paint(painter, QRegion(0, 0, 80, 80), step.size, step.key, draw);
        EXPECT_EQ(draws, step.drawsAfter)
            << step.size.width() << "x" << step.size.height() << " " << step.key;
    }
    EXPECT_EQ(cache.draws(), 3);
}

// A card as the panel draws one: an anti-aliased rounded body under a hairline, with a mark of its own in
// each corner, so that a corner taken from the wrong place shows.
void drawCard(QPainter& painter, QSize size) {
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF bounds(QPointF(0, 0), size);
    painter.setPen(QPen(QColor(255, 255, 255, 40), 1));
    painter.setBrush(QColor(240, 240, 240, 242));
    painter.drawRoundedRect(bounds.adjusted(0.5, 0.5, -0.5, -0.5), 9.5, 9.5);
    const QColor marks[] = {Qt::red, Qt::green, Qt::blue, Qt::magenta};
    const QPointF corners[] = {
        {4, 4}, {size.width() - 4.0, 4}, {4, size.height() - 4.0}, {size.width() - 4.0, size.height() - 4.0}};
    for (int i = 0; i < 4; ++i) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(marks[i]);
        painter.drawEllipse(corners[i], 1.5, 1.5);
    }
}

// A card growing frame by frame, as the panel does when it opens or a row arrives: at every size, painted
// in bands as rows moving over it dirty it, it is the card drawn at that size, and it is drawn only once.
TEST(PaintCache, AStretchedCardIsTheCardDrawnAtEachSizeAndIsDrawnOnce) {
    const QSize ends(12, 12);
    for (const qreal ratio : {1.0, 2.0}) {
        SCOPED_TRACE(ratio);
        PaintCache cache;
        for (const QSize size : {QSize(25, 25), QSize(26, 90), QSize(330, 117), QSize(330, 404)}) {
            SCOPED_TRACE(QString("%1x%2").arg(size.width()).arg(size.height()).toStdString());
            QImage direct = canvas(size, ratio);
            {
                QPainter painter(&direct);
                drawCard(painter, size);
            }
            QImage stretched = canvas(size, ratio);
            const int half = size.height() / 2;
            for (const QRegion& dirty : {QRegion(0, 0, size.width(), half),
                                         QRegion(0, half, size.width() / 3, size.height() - half) +
                                             QRect(size.width() / 3, half, size.width(), size.height())}) {
                QPainter painter(&stretched);
                painter.setClipRegion(dirty);
                // The caller's smoothing must not blur the stretched lines.
                painter.setRenderHint(QPainter::SmoothPixmapTransform);
                cache.paintStretched(painter, dirty, size, ends, 3, drawCard);
                EXPECT_TRUE(painter.testRenderHint(QPainter::SmoothPixmapTransform));
            }
            EXPECT_LE(test::largestDifference(stretched, direct), 1);
        }
        EXPECT_EQ(cache.draws(), 1);
    }
}

// Smaller than its ends, or at a scale whose pixels the ends cut, the card is drawn whole at its size.
TEST(PaintCache, ACardSmallerThanItsEndsOrAtAFractionalScaleIsDrawnWhole) {
    const struct {
        QSize size;
        qreal ratio;
    } cases[] = {{{24, 60}, 1.0}, {{60, 10}, 2.0}, {{60, 40}, 1.5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ratio);
        QImage direct = canvas(c.size, c.ratio);
        {
            QPainter painter(&direct);
            drawCard(painter, c.size);
        }
        PaintCache cache;
        QImage drawn = canvas(c.size, c.ratio);
        QPainter painter(&drawn);
        cache.paintStretched(painter, QRegion(QRect(QPoint(0, 0), c.size)), c.size, QSize(12, 12), 0,
                             drawCard);
        painter.end();
        EXPECT_EQ(drawn, direct);
    }
}

} // namespace
} // namespace sorv
