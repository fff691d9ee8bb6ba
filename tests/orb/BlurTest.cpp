#include "orb/Blur.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cmath>
#include <random>
#include <vector>

namespace sorv {
namespace {

// Premultiplied noise: every colour channel at most its alpha.
QImage noise(int width, int height, unsigned seed) {
    std::mt19937 random(seed);
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int a = static_cast<int>(random() % 256);
            const auto channel = [&] { return a == 0 ? 0 : static_cast<int>(random() % (a + 1)); };
            image.setPixel(x, y, qRgba(channel(), channel(), channel(), a));
        }
    }
    return image;
}

// The mean of the 2r + 1 values around each place, counting places off the edge as 0, rounded to the
// nearest whole number, computed one output at a time.
std::vector<int> directMeans(const std::vector<int>& values, int r) {
    const int n = static_cast<int>(values.size());
    std::vector<int> out(values.size());
    for (int i = 0; i < n; ++i) {
        int sum = 0;
        for (int k = i - r; k <= i + r; ++k) {
            if (k >= 0 && k < n) {
                sum += values[static_cast<std::size_t>(k)];
            }
        }
        out[static_cast<std::size_t>(i)] = (2 * sum + 2 * r + 1) / (2 * (2 * r + 1));
    }
    return out;
}

QImage directBoxBlur(const QImage& source, int r) {
    QImage image = source.copy();
    const int shifts[] = {0, 8, 16, 24};
    for (const int shift : shifts) {
        const auto get = [&](int x, int y) { return static_cast<int>((image.pixel(x, y) >> shift) & 0xff); };
        const auto set = [&](int x, int y, int v) {
            const QRgb old = image.pixel(x, y);
            image.setPixel(x, y, (old & ~(0xffu << shift)) | static_cast<QRgb>(v) << shift);
        };
        for (int y = 0; y < image.height(); ++y) {
            std::vector<int> row;
            for (int x = 0; x < image.width(); ++x) {
                row.push_back(get(x, y));
            }
            const auto means = directMeans(row, r);
            for (int x = 0; x < image.width(); ++x) {
                set(x, y, means[static_cast<std::size_t>(x)]);
            }
        }
        for (int x = 0; x < image.width(); ++x) {
            std::vector<int> column;
            for (int y = 0; y < image.height(); ++y) {
                column.push_back(get(x, y));
            }
            const auto means = directMeans(column, r);
            for (int y = 0; y < image.height(); ++y) {
                set(x, y, means[static_cast<std::size_t>(y)]);
            }
        }
    }
    return image;
}

TEST(Blur, BoxBlurEqualsTheDirectMeansAlongRowsThenColumns) {
    struct Case {
        int width;
        int height;
        int radius;
    };
    // Narrow and wide windows, odd sizes (the vector loops' tails), and windows wider than the image.
    // A one-channel picture is blurred along its rows through its transpose, in blocks of 16 and tails.
    const Case cases[] = {{37, 23, 1},
                          {40, 40, 4},
                          {33, 17, 16},
                          {5, 9, 12},
                          {1, 1, 3},
                          {64, 3, 2},
                          {50, 35, 3},
                          // Columns of a window too wide for sums of 16 bits.
                          {20, 270, 130}};
    unsigned seed = 1;
    for (const Case& c : cases) {
        const QImage source = noise(c.width, c.height, seed++);
        QImage blurred = source.copy();
        blur::boxBlur(blurred, c.radius);
        QImage alpha = source.convertToFormat(QImage::Format_Alpha8);
        blur::boxBlur(alpha, c.radius);
        const QImage expected = directBoxBlur(source, c.radius);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                ASSERT_EQ(blurred.pixel(x, y), expected.pixel(x, y))
                    << c.width << "x" << c.height << " r " << c.radius << " at " << x << "," << y;
                ASSERT_EQ(alpha.constScanLine(y)[x], qAlpha(expected.pixel(x, y)))
                    << "one channel, " << c.width << "x" << c.height << " r " << c.radius << " at " << x
                    << "," << y;
            }
        }
    }
    // The widest window that sums of 16 bits hold, over opaque white, where they come nearest to overflowing.
    QImage white(20, 300, QImage::Format_ARGB32_Premultiplied);
    white.fill(Qt::white);
    QImage blurredWhite = white.copy();
    blur::boxBlur(blurredWhite, 128);
    EXPECT_EQ(blurredWhite, directBoxBlur(white, 128));
}

TEST(Blur, ThreeBoxesAddUpToTheGaussiansVariance) {
    for (const double sigma : {1.0, 2.5, 4.0, 16.0, 40.0}) {
        const auto radii = blur::gaussianBoxRadii(sigma);
        // A box of width w spreads by (w² - 1) / 12, which is r (r + 1) / 3 for w = 2r + 1; widths come
        // in steps of 2, which leaves the sum up to about σ / 3 off.
        double variance = 0;
        for (const int r : radii) {
            variance += r * (r + 1) / 3.0;
        }
        EXPECT_NEAR(variance, sigma * sigma, 0.4 * sigma + 0.5) << sigma;
    }
    EXPECT_EQ(blur::gaussianBoxRadii(0), (std::array<int, 3>{0, 0, 0}));
}

TEST(Blur, ASoftSpotFadesOutSymmetricallyAndEdgesFadeIntoTransparency) {
    QImage image(41, 41, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    for (int y = 18; y <= 22; ++y) {
        for (int x = 18; x <= 22; ++x) {
            image.setPixel(x, y, qRgba(255, 255, 255, 255));
        }
    }
    blur::gaussianBlur(image, 3);
    const auto alpha = [&](int x, int y) { return qAlpha(image.pixel(x, y)); };
    EXPECT_LT(alpha(20, 20), 255);
    EXPECT_GT(alpha(20, 20), alpha(20, 24));
    EXPECT_GT(alpha(20, 24), alpha(20, 28));
    EXPECT_EQ(alpha(20, 24), alpha(20, 16));
    EXPECT_NEAR(alpha(24, 20), alpha(20, 24), 1);
    EXPECT_EQ(alpha(0, 0), 0);

    // An opaque image loses alpha at its border, where the blur reaches into nothing.
    QImage opaque(20, 20, QImage::Format_ARGB32_Premultiplied);
    opaque.fill(qRgba(255, 255, 255, 255));
    blur::gaussianBlur(opaque, 2);
    EXPECT_EQ(qAlpha(opaque.pixel(10, 10)), 255);
    EXPECT_LT(qAlpha(opaque.pixel(0, 10)), 200);
}

} // namespace
} // namespace sorv
