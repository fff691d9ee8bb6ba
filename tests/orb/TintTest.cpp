/*
 * Checks tint::tinted one pixel at a time against a plain scalar formula: the colour is
 * premultiplied once, then its four channels are each scaled by the mask's alpha and rounded.
 */
#include "orb/Tint.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>

namespace sorv {
namespace {

TEST(Tint, EveryPixelIsTheColourScaledByItsAlphaRounded) {
    // Widths around the four pixels taken at once, and colours with and without their own alpha.
    const QColor colours[] = {QColor(94, 231, 255), QColor(255, 255, 255), QColor(20, 11, 58, 128),
                              QColor(0, 0, 0, 0)};
    for (const int width : {1, 3, 4, 5, 8, 11}) {
        QImage alpha(width, 256, QImage::Format_Alpha8);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < width; ++x) {
                // Over 256 rows y + 37 * x takes each alpha once in every column, while neighbours
                // differ: row 0 starts 0, 37, 74.
                alpha.scanLine(y)[x] = static_cast<uchar>((y + 37 * x) % 256);
            }
        }
        for (const QColor& colour : colours) {
            const QImage image = tint::tinted(alpha, colour);
            // Rounding happens twice: (20, 11, 58, 128) first becomes 10, 6, 29, 128, and at alpha
            // 128 its red is then 10 * 128 / 255 = 5.02, so 5.
            const QRgb full = qPremultiply(colour.rgba());
            for (int y = 0; y < 256; ++y) {
                for (int x = 0; x < width; ++x) {
                    const int a = alpha.constScanLine(y)[x];
                    const auto scaled = [&](int channel) {
                        return static_cast<int>(std::lround(channel * a / 255.0));
                    };
                    ASSERT_EQ(image.pixel(x, y), qRgba(scaled(qRed(full)), scaled(qGreen(full)),
                                                       scaled(qBlue(full)), scaled(qAlpha(full))))
                        << width << " wide, at " << x << "," << y;
                }
            }
        }
    }
}

} // namespace
} // namespace sorv
