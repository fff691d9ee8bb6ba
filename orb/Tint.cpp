#include "orb/Tint.h"

#include <cstdint>

namespace sorv::tint {

void tintRow(QRgb* out, const unsigned char* alpha, int count, QRgb premultiplied) {
    // Each channel times alpha / 255, rounded, in one multiply per pair of channels.
    const std::uint32_t redBlue = premultiplied & 0x00ff00ffu;
    const std::uint32_t alphaGreen = (premultiplied >> 8) & 0x00ff00ffu;
    const auto scale = [](std::uint32_t pair, std::uint32_t a) {
        const std::uint32_t x = pair * a + 0x00800080u;
        return ((x + ((x >> 8) & 0x00ff00ffu)) >> 8) & 0x00ff00ffu;
    };
    for (int x = 0; x < count; ++x) {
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
