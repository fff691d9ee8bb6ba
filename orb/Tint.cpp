#include "orb/Tint.h"

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace sorv::tint {

void tintRow(QRgb* out, const unsigned char* alpha, int count, QRgb premultiplied) {
    int x = 0;
#if defined(__SSE2__)
    // Four pixels at a time, each channel in 16 bits: (channel * alpha + 128) * 257 >> 16, which rounds
    // the product over 255 as the scalar loop below does.
    const __m128i zero = _mm_setzero_si128();
    const __m128i colour = _mm_unpacklo_epi8(_mm_set1_epi32(static_cast<int>(premultiplied)),
                                             zero); // B G R A B G R A in 16 bits
    const __m128i half = _mm_set1_epi16(128);
    const auto scaled = [&](__m128i alphas) {
        const __m128i x = _mm_add_epi16(_mm_mullo_epi16(colour, alphas), half);
        return _mm_srli_epi16(_mm_add_epi16(x, _mm_srli_epi16(x, 8)), 8);
    };
    for (; x + 4 <= count; x += 4) {
        std::int32_t four;
        std::memcpy(&four, alpha + x, sizeof four);
        const __m128i a = _mm_unpacklo_epi8(_mm_cvtsi32_si128(four), zero);
        const __m128i pairs = _mm_unpacklo_epi16(a, a);
        const __m128i first = scaled(_mm_unpacklo_epi32(pairs, pairs));
        const __m128i second = scaled(_mm_unpackhi_epi32(pairs, pairs));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), _mm_packus_epi16(first, second));
    }
#endif
    // Each channel times alpha / 255, rounded, in one multiply per pair of channels.
    const std::uint32_t redBlue = premultiplied & 0x00ff00ffu;
    const std::uint32_t alphaGreen = (premultiplied >> 8) & 0x00ff00ffu;
    const auto scale = [](std::uint32_t pair, std::uint32_t a) {
        const std::uint32_t x = pair * a + 0x00800080u;
        return ((x + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    };
    for (; x < count; ++x) {
        const std::uint32_t a = alpha[x];
        out[x] = scale(redBlue, a) | scale(alphaGreen, a) << 8;
    }
}

QImage tinted(const QImage& alpha, const QColor& color) {
    QImage image(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    const QRgb premultiplied = qPremultiply(color.rgba());
    for (int y = 0; y < alpha.height(); ++y) {
        tintRow(reinterpret_cast<QRgb*>(image.scanLine(y)), alpha.constScanLine(y), alpha.width(),
                premultiplied);
    }
    return image;
}

} // namespace sorv::tint
