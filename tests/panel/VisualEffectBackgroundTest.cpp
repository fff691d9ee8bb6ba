#include "panel/VisualEffectBackground.h"

#include "common/ImageDifference.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace sorv {
namespace {

QImage paint(QWidget& widget) {
    QImage image(widget.size(), QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    widget.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(VisualEffectBackground, RoundsItsCornersOnlyWhileTheRadiusIsPositive) {
    QWidget window;
    window.resize(200, 200);
    auto* background = new VisualEffectBackground(10, &window);
    background->setGeometry(0, 0, 100, 80);

    struct Case {
        double radius;
        bool cornerPainted;
    };
    for (const Case c : {Case{10, false}, Case{0, true}, Case{10, false}}) {
        background->setCornerRadius(c.radius);
        const QImage image = paint(*background);
        EXPECT_EQ(qAlpha(image.pixel(0, 0)) > 0, c.cornerPainted) << c.radius;
        EXPECT_EQ(qAlpha(image.pixel(99, 79)) > 0, c.cornerPainted) << c.radius;
        EXPECT_GT(qAlpha(image.pixel(50, 40)), 0) << c.radius;
    }
    EXPECT_EQ(window.childAt(50, 40), nullptr) << "the background takes no clicks";
}

TEST(VisualEffectBackground, FillsWithThePalettesWindowColourUnderAFaintWhiteBorder) {
    VisualEffectBackground background(0);
    background.resize(60, 40);
    for (const QColor window : {QColor(20, 20, 20), QColor(236, 236, 236)}) {
        QPalette palette = background.palette();
        palette.setColor(QPalette::Window, window);
        background.setPalette(palette);
        const QImage image = paint(background);
        EXPECT_EQ(QColor(image.pixel(30, 20)).rgb(), window.rgb());
        // The border lies inside the bounds: white at 0.14 over the fill.
        const QColor edge(image.pixel(30, 0));
        const double expected = window.red() + 0.14 * (255 - window.red());
        EXPECT_NEAR(edge.red(), expected, 2.0);
        EXPECT_GT(qAlpha(image.pixel(30, 0)), 0);
    }
}

// The card as one anti-aliased drawing: a rounded fill under a hairline border inside its bounds.
QImage drawnCard(QSize size, double radius, const QColor& fill) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath card;
    card.addRoundedRect(QRectF(QPointF(0, 0), size), radius, radius);
    painter.fillPath(card, fill);
    QColor border(Qt::white);
    border.setAlphaF(VisualEffectBackground::borderAlpha);
    painter.setPen(QPen(border, VisualEffectBackground::borderWidth));
    const double inset = VisualEffectBackground::borderWidth / 2;
    painter.drawRoundedRect(QRectF(QPointF(0, 0), size).adjusted(inset, inset, -inset, -inset),
                            std::max(0.0, radius - inset), std::max(0.0, radius - inset));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// A row moving over the card repaints bands of it; each band must match the card painted whole, also
// where it crosses the border and the corners, and the whole must be the card as drawn in one piece.
TEST(VisualEffectBackground, BandsRepaintedAloneMatchTheWholeCard) {
    for (const double radius : {0.0, 1.0, 10.0, 10.5}) {
        SCOPED_TRACE(radius);
        VisualEffectBackground background(radius);
        background.resize(120, 90);
        const QImage whole = paint(background);
        EXPECT_LE(
            test::largestDifference(whole, drawnCard(background.size(), radius, background.fillColor())), 1);

        // Broad bands, and the thin strips of rows passing a few pixels inside the corners' arcs.
        std::vector<QRect> thin;
        for (int y = 0; y < 90; y += 3) {
            thin.insert(thin.end(), {QRect(0, y, 8, 3), QRect(8, y, 104, 3), QRect(112, y, 8, 3)});
        }
        for (const std::vector<QRect>& bands :
             {std::vector<QRect>{QRect(0, 0, 120, 7), QRect(0, 7, 120, 30), QRect(0, 37, 60, 53),
                                 QRect(60, 37, 60, 40), QRect(60, 77, 60, 13)},
              thin}) {
            QImage pieced(background.size(), QImage::Format_ARGB32);
            pieced.fill(Qt::transparent);
            for (const QRect& band : bands) {
                background.render(&pieced, band.topLeft(), QRegion(band), QWidget::DrawChildren);
            }
            EXPECT_EQ(pieced, whole);
        }
    }
}

} // namespace
} // namespace sorv
