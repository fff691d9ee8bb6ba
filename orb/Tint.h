#pragma once

#include <QColor>
#include <QImage>

namespace sorv::tint {

// A one-channel (Alpha8) picture in one colour: a premultiplied ARGB32 image whose every pixel is
// `color` scaled by that pixel's alpha.
QImage tinted(const QImage& alpha, const QColor& color);

// The same into a row of premultiplied pixels, `premultiplied` being the colour at full alpha.
void tintRow(QRgb* out, const unsigned char* alpha, int count, QRgb premultiplied);

} // namespace sorv::tint
