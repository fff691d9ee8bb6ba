#pragma once

#include <array>

class QImage;

namespace sorv::blur {

// Replaces every pixel by the mean of the 2 × radius + 1 pixels around it along its row, then does the
// same along columns; what lies beyond the image's edges counts as transparent, so edges fade out.
// The cost does not grow with the radius. Works on premultiplied ARGB32 images and on Alpha8 images,
// which cost a quarter as much; others are left alone.
void boxBlur(QImage& image, int radius);

// Radii of three box blurs that, run one after the other, come close to a Gaussian blur of this
// standard deviation in pixels.
std::array<int, 3> gaussianBoxRadii(double sigma);

// A Gaussian-looking blur of this standard deviation in pixels, from three box blurs.
void gaussianBlur(QImage& image, double sigma);
// The same blur along rows only, or along columns only; one after the other they make the whole blur,
// which lets a picture change between them (a shade that varies only from row to row can be applied to
// a one-channel picture blurred along its rows before the columns are blurred in colour).
void gaussianBlurRows(QImage& image, double sigma);
void gaussianBlurColumns(QImage& image, double sigma);

// The standard deviation that stands for a blur of the given radius.
inline double sigmaForRadius(double radius) {
    return radius / 2;
}

} // namespace sorv::blur
