/*
 * Checks where a text too wide for its widget begins to fade, first as a computed fraction of the
 * width and then in rendered pixels. The rendering tests draw the widget into a transparent image,
 * so alpha alone tells how strongly each column is inked.
 */
#include "ui/kit/FadeTruncatedText.h"

#include <gtest/gtest.h>

#include <QImage>

namespace sorv {
namespace {

TEST(FadeTruncatedText, FadesOnlyWhenTheTextOverflowsByMoreThanHalfAPoint) {
    // The stop is the fraction of the shown width at which the fade begins: (100 - 16) / 100 =
    // 0.84. A width no larger than the fade gives 0, and a width of 0 gives no fade.
    const struct {
        double full;
        double shown;
        double fade;
        std::optional<double> stop;
    } cases[] = {
        {80, 100, 16, std::nullopt}, {100, 100, 16, std::nullopt}, {100.5, 100, 16, std::nullopt},
        {100.6, 100, 16, 0.84},      {300, 100, 16, 0.84},         {300, 16, 16, 0.0},
        {300, 10, 16, 0.0},          {300, 0, 16, std::nullopt},   {0, 0, 16, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto stop = FadeTruncatedText::fadeStop(c.full, c.shown, c.fade);
        ASSERT_EQ(stop.has_value(), c.stop.has_value()) << c.full << " in " << c.shown;
        if (stop) {
            EXPECT_NEAR(*stop, *c.stop, 1e-12);
        }
    }
}

QImage render(FadeTruncatedText& text) {
    QImage image(text.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    text.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

int strongestAlphaInColumn(const QImage& image, int x) {
    int strongest = 0;
    for (int y = 0; y < image.height(); ++y) {
        strongest = std::max(strongest, qAlpha(image.pixel(x, y)));
    }
    return strongest;
}

TEST(FadeTruncatedText, ACutTextFadesOutOverItsLastPointsWithoutAnEllipsis) {
    // Full blocks ink the columns they cover, so a weak column comes from the fade and not from a
    // thin letter.
    FadeTruncatedText text(QString(60, QChar(u'█')), 16);
    text.setColor(Qt::black);
    const QSize natural = text.sizeHint();
    ASSERT_GT(natural.width(), 200);
    text.resize(100, natural.height());
    const QImage image = render(text);
    // Solid up to the fade, fading within it, gone at the edge.
    EXPECT_GT(strongestAlphaInColumn(image, 40), 200);
    EXPECT_GT(strongestAlphaInColumn(image, 82), 200);
    // The fade runs from column 84 to 100. Column 92 is its middle, with about half of 255 left.
    const int halfway = strongestAlphaInColumn(image, 92);
    EXPECT_GT(halfway, 60);
    EXPECT_LT(halfway, 200);
    EXPECT_LT(strongestAlphaInColumn(image, 99), 30);

    // Given its natural width it draws its whole line without a fade.
    text.resize(natural);
    const QImage whole = render(text);
    EXPECT_GT(strongestAlphaInColumn(whole, natural.width() - 4), 200);
}

TEST(FadeTruncatedText, AnEmptyTextTakesNoWidth) {
    FadeTruncatedText text(QString(), 16);
    EXPECT_EQ(text.sizeHint().width(), 0);
    EXPECT_EQ(text.fullWidth(), 0);
}

} // namespace
} // namespace sorv
