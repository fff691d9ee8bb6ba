#include "panel/PaintCache.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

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

} // namespace
} // namespace sorv
