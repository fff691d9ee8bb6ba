#include "orb/Blur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorv::blur {
namespace {

// Far beyond any blur the orb asks for; keeps the fixed-point division below exact.
constexpr int largestRadius = 1000;

// round(sum / n) for a sum of up to n values of 0 to 255 and an odd n below 2048. A float product is
// exact enough: sum / n is never closer to a half than 1 / (2n), far more than the product's error.
class Mean {
public:
    explicit Mean(int n) : inverse_(1.0f / static_cast<float>(n)) {}
    std::uint8_t operator()(std::int32_t sum) const {
        return static_cast<std::uint8_t>(
            static_cast<std::int32_t>(static_cast<float>(sum) * inverse_ + 0.5f));
    }
    float inverse() const { return inverse_; }

private:
    float inverse_;
};

#if defined(__SSE2__)
// The four channel sums of one pixel, or four of a row's byte sums, as one vector.
inline __m128i pixelLanes(const std::uint8_t* p) {
    std::int32_t packed;
    std::memcpy(&packed, p, sizeof packed);
    const __m128i zero = _mm_setzero_si128();
    return _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
}

inline __m128i means(__m128i sums, __m128 inverse) {
    const __m128 half = _mm_set1_ps(0.5f);
    return _mm_cvttps_epi32(_mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(sums), inverse), half));
}
#endif

// Four running sums, one per channel, walk along the row. The window's ends are tested only near the
// row's edges, so the long middle runs without branches.
void blurRows(QImage& image, int r) {
    const int w = image.width();
    const Mean mean(2 * r + 1);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(w) * 4);
    const std::uint8_t* in = row.data();
    for (int y = 0; y < image.height(); ++y) {
        std::uint8_t* out = image.scanLine(y);
        std::memcpy(row.data(), out, row.size());
#if defined(__SSE2__)
        const __m128 inverse = _mm_set1_ps(mean.inverse());
        __m128i s = _mm_setzero_si128();
        for (int x = 0; x <= r && x < w; ++x) {
            s = _mm_add_epi32(s, pixelLanes(in + 4 * x));
        }
        const auto step = [&](int x, bool adds, bool removes) {
            const __m128i m = means(s, inverse);
            const __m128i packed = _mm_packus_epi16(_mm_packs_epi32(m, m), _mm_setzero_si128());
            const std::int32_t pixel = _mm_cvtsi128_si32(packed);
            std::memcpy(out + 4 * x, &pixel, sizeof pixel);
            if (adds) {
                s = _mm_add_epi32(s, pixelLanes(in + 4 * (x + r + 1)));
            }
            if (removes) {
                s = _mm_sub_epi32(s, pixelLanes(in + 4 * (x - r)));
            }
        };
#else
        std::int32_t s[4] = {0, 0, 0, 0};
        for (int x = 0; x <= r && x < w; ++x) {
            for (int c = 0; c < 4; ++c) {
                s[c] += in[4 * x + c];
            }
        }
        const auto step = [&](int x, bool adds, bool removes) {
            for (int c = 0; c < 4; ++c) {
                out[4 * x + c] = mean(s[c]);
                if (adds) {
                    s[c] += in[4 * (x + r + 1) + c];
                }
                if (removes) {
                    s[c] -= in[4 * (x - r) + c];
                }
            }
        };
#endif
        // Both ends inside for r <= x < w - r - 1.
        const int middleStart = std::min(r, w);
        const int middleEnd = std::max(middleStart, w - r - 1);
        int x = 0;
        for (; x < middleStart; ++x) {
            step(x, x + r + 1 < w, false);
        }
        for (; x < middleEnd; ++x) {
            step(x, true, true);
        }
        for (; x < w; ++x) {
            step(x, x + r + 1 < w, x - r >= 0);
        }
    }
}

template <class Sum> void addBytes(Sum* sum, const std::uint8_t* in, std::size_t bytes) {
    for (std::size_t i = 0; i < bytes; ++i) {
        sum[i] += in[i];
    }
}

// Writes the means of the running sums to `out`, then moves the window on by a row: adds the row that
// enters it and takes away the row that leaves it (either may be none), in one walk over the sums.
void storeAndSlide(std::uint8_t* out, std::int32_t* sum, const std::uint8_t* enters,
                   const std::uint8_t* leaves, std::size_t bytes, const Mean& mean) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 inverse = _mm_set1_ps(mean.inverse());
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    // Signed 16-bit lanes widened to 32 bits.
    const auto low32 = [](__m128i d) { return _mm_srai_epi32(_mm_unpacklo_epi16(d, d), 16); };
    const auto high32 = [](__m128i d) { return _mm_srai_epi32(_mm_unpackhi_epi16(d, d), 16); };
    for (; i + 16 <= bytes; i += 16) {
        __m128i s[4];
        for (std::size_t k = 0; k < 4; ++k) {
            s[k] = load(sum + i + 4 * k);
        }
        const __m128i low = _mm_packs_epi32(means(s[0], inverse), means(s[1], inverse));
        const __m128i high = _mm_packs_epi32(means(s[2], inverse), means(s[3], inverse));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(low, high));
        const __m128i in = enters ? load(enters + i) : zero;
        const __m128i away = leaves ? load(leaves + i) : zero;
        const __m128i lowDifference =
            _mm_sub_epi16(_mm_unpacklo_epi8(in, zero), _mm_unpacklo_epi8(away, zero));
        const __m128i highDifference =
            _mm_sub_epi16(_mm_unpackhi_epi8(in, zero), _mm_unpackhi_epi8(away, zero));
        const __m128i changes[4] = {low32(lowDifference), high32(lowDifference), low32(highDifference),
                                    high32(highDifference)};
        for (std::size_t k = 0; k < 4; ++k) {
            _mm_storeu_si128(reinterpret_cast<__m128i*>(sum + i + 4 * k), _mm_add_epi32(s[k], changes[k]));
        }
    }
#endif
    for (; i < bytes; ++i) {
        out[i] = mean(sum[i]);
        sum[i] += (enters ? enters[i] : 0) - (leaves ? leaves[i] : 0);
    }
}

// The same with sums of 16 bits, which hold a window of up to 257 bytes and move twice as many at once.
void storeAndSlide(std::uint8_t* out, std::uint16_t* sum, const std::uint8_t* enters,
                   const std::uint8_t* leaves, std::size_t bytes, const Mean& mean) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128 inverse = _mm_set1_ps(mean.inverse());
    const __m128i zero = _mm_setzero_si128();
    const auto load = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    for (; i + 16 <= bytes; i += 16) {
        const __m128i low = load(sum + i);
        const __m128i high = load(sum + i + 8);
        const __m128i lowMeans = _mm_packs_epi32(means(_mm_unpacklo_epi16(low, zero), inverse),
                                                 means(_mm_unpackhi_epi16(low, zero), inverse));
        const __m128i highMeans = _mm_packs_epi32(means(_mm_unpacklo_epi16(high, zero), inverse),
                                                  means(_mm_unpackhi_epi16(high, zero), inverse));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(lowMeans, highMeans));
        const __m128i in = enters ? load(enters + i) : zero;
        const __m128i away = leaves ? load(leaves + i) : zero;
        // Wrapping arithmetic is exact here: every sum it ends at lies within 16 bits.
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(sum + i),
            _mm_sub_epi16(_mm_add_epi16(low, _mm_unpacklo_epi8(in, zero)), _mm_unpacklo_epi8(away, zero)));
        _mm_storeu_si128(
            reinterpret_cast<__m128i*>(sum + i + 8),
            _mm_sub_epi16(_mm_add_epi16(high, _mm_unpackhi_epi8(in, zero)), _mm_unpackhi_epi8(away, zero)));
    }
#endif
    for (; i < bytes; ++i) {
        out[i] = mean(sum[i]);
        sum[i] = static_cast<std::uint16_t>(sum[i] + (enters ? enters[i] : 0) - (leaves ? leaves[i] : 0));
    }
}

int bytesPerPixel(const QImage& image) {
    switch (image.format()) {
    case QImage::Format_ARGB32_Premultiplied:
        return 4;
    case QImage::Format_Alpha8:
        return 1;
    default:
        return 0;
    }
}

// Walks down the image once, keeping one running sum per column and channel.
template <class Sum> void blurColumnsWith(QImage& image, int r) {
    const int h = image.height();
    const std::size_t bytes =
        static_cast<std::size_t>(image.width()) * static_cast<std::size_t>(bytesPerPixel(image));
    const Mean mean(2 * r + 1);
    std::vector<Sum> sums(bytes, 0);
    for (int y = 0; y <= r && y < h; ++y) {
        addBytes(sums.data(), image.constScanLine(y), bytes);
    }
    // Rows are overwritten before they have left every later window, so a window's worth of
    // original rows is kept aside.
    const int kept = std::min(r + 1, h);
    std::vector<std::uint8_t> originals(static_cast<std::size_t>(kept) * bytes);
    const auto keptRow = [&](int y) { return originals.data() + static_cast<std::size_t>(y % kept) * bytes; };
    for (int y = 0; y < h; ++y) {
        std::uint8_t* out = image.scanLine(y);
        std::memcpy(keptRow(y), out, bytes);
        storeAndSlide(out, sums.data(), y + r + 1 < h ? image.constScanLine(y + r + 1) : nullptr,
                      y - r >= 0 ? keptRow(y - r) : nullptr, bytes, mean);
    }
}

void blurColumns(QImage& image, int r) {
    if ((2 * r + 1) * 255 <= 0xffff) {
        blurColumnsWith<std::uint16_t>(image, r);
    } else {
        blurColumnsWith<std::int32_t>(image, r);
    }
}

#if defined(__SSE2__)
// Sixteen rows of sixteen bytes turned about their diagonal, in four rounds of interleaving.
void transpose16(const uchar* in, std::size_t inStride, uchar* out, std::size_t outStride) {
    __m128i r[16];
    for (int i = 0; i < 16; ++i) {
        r[i] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + static_cast<std::size_t>(i) * inStride));
    }
    __m128i t[16];
    for (int i = 0; i < 8; ++i) {
        t[i] = _mm_unpacklo_epi8(r[2 * i], r[2 * i + 1]);
        t[i + 8] = _mm_unpackhi_epi8(r[2 * i], r[2 * i + 1]);
    }
    for (int h = 0; h < 2; ++h) {
        for (int i = 0; i < 4; ++i) {
            r[8 * h + i] = _mm_unpacklo_epi16(t[8 * h + 2 * i], t[8 * h + 2 * i + 1]);
            r[8 * h + i + 4] = _mm_unpackhi_epi16(t[8 * h + 2 * i], t[8 * h + 2 * i + 1]);
        }
    }
    for (int q = 0; q < 4; ++q) {
        for (int i = 0; i < 2; ++i) {
            t[4 * q + i] = _mm_unpacklo_epi32(r[4 * q + 2 * i], r[4 * q + 2 * i + 1]);
            t[4 * q + i + 2] = _mm_unpackhi_epi32(r[4 * q + 2 * i], r[4 * q + 2 * i + 1]);
        }
    }
    for (int e = 0; e < 8; ++e) {
        r[2 * e] = _mm_unpacklo_epi64(t[2 * e], t[2 * e + 1]);
        r[2 * e + 1] = _mm_unpackhi_epi64(t[2 * e], t[2 * e + 1]);
    }
    // After the rounds, vector k holds column k.
    for (int k = 0; k < 16; ++k) {
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + static_cast<std::size_t>(k) * outStride), r[k]);
    }
}
#endif

// A one-channel image turned about its diagonal.
QImage transposed(const QImage& image) {
    const int w = image.width();
    const int h = image.height();
    QImage result(h, w, QImage::Format_Alpha8);
    const uchar* in = image.constBits();
    uchar* out = result.bits();
    const auto inStride = static_cast<std::size_t>(image.bytesPerLine());
    const auto outStride = static_cast<std::size_t>(result.bytesPerLine());
    const auto at = [](std::size_t stride, int row, int column) {
        return static_cast<std::size_t>(row) * stride + static_cast<std::size_t>(column);
    };
    int fullRows = 0;
    int fullColumns = 0;
#if defined(__SSE2__)
    fullRows = h - h % 16;
    fullColumns = w - w % 16;
    for (int y = 0; y < fullRows; y += 16) {
        for (int x = 0; x < fullColumns; x += 16) {
            transpose16(in + at(inStride, y, x), inStride, out + at(outStride, x, y), outStride);
        }
    }
#endif
    // The edges that do not fill a block, byte by byte.
    for (int y = 0; y < h; ++y) {
        for (int x = y < fullRows ? fullColumns : 0; x < w; ++x) {
            out[at(outStride, x, y)] = in[at(inStride, y, x)];
        }
    }
    return result;
}

// Box blurs along the rows. A single channel walks its rows fastest as the columns of its transpose,
// where a whole row of sums moves at once.
void blurRowsBy(QImage& image, const std::array<int, 3>& radii) {
    if (bytesPerPixel(image) == 4) {
        for (const int r : radii) {
            if (r > 0) {
                blurRows(image, std::min(r, largestRadius));
            }
        }
        return;
    }
    if (std::all_of(radii.begin(), radii.end(), [](int r) { return r <= 0; })) {
        return;
    }
    QImage turned = transposed(image);
    for (const int r : radii) {
        if (r > 0) {
            blurColumns(turned, std::min(r, largestRadius));
        }
    }
    image = transposed(turned);
}

} // namespace

void boxBlur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull() || bytesPerPixel(image) == 0) {
        return;
    }
    radius = std::min(radius, largestRadius);
    blurRowsBy(image, {radius, 0, 0});
    blurColumns(image, radius);
}

std::array<int, 3> gaussianBoxRadii(double sigma) {
    std::array<int, 3> radii{0, 0, 0};
    if (!(sigma > 0)) {
        return radii;
    }
    // Three boxes of widths wl or wl + 2 whose variances, (w² - 1) / 12 each, add up closest to σ².
    constexpr int n = 3;
    const double ideal = std::sqrt(12 * sigma * sigma / n + 1);
    int wl = static_cast<int>(std::floor(ideal));
    if (wl % 2 == 0) {
        --wl;
    }
    const double m = std::round((12 * sigma * sigma - n * wl * wl - 4 * n * wl - 3 * n) / (-4.0 * wl - 4));
    for (int i = 0; i < n; ++i) {
        const int width = i < m ? wl : wl + 2;
        radii[static_cast<std::size_t>(i)] = (width - 1) / 2;
    }
    return radii;
}

void gaussianBlur(QImage& image, double sigma) {
    // Rows and columns are blurred independently, so all the row passes may come first.
    gaussianBlurRows(image, sigma);
    gaussianBlurColumns(image, sigma);
}

void gaussianBlurRows(QImage& image, double sigma) {
    if (image.isNull() || bytesPerPixel(image) == 0) {
        return;
    }
    blurRowsBy(image, gaussianBoxRadii(sigma));
}

void gaussianBlurColumns(QImage& image, double sigma) {
    if (image.isNull() || bytesPerPixel(image) == 0) {
        return;
    }
    for (const int radius : gaussianBoxRadii(sigma)) {
        if (radius > 0) {
            blurColumns(image, std::min(radius, largestRadius));
        }
    }
}

} // namespace sorv::blur
