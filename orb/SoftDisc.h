#pragma once

#include <vector>

namespace sorv {

// A disc of diameter 1 blurred by a Gaussian. It stays round, so its value depends only on the distance
// from its centre: that one profile is worked out once and read for a disc of any size.
class SoftDisc {
public:
    // `radius` and `sigma` (the blur's standard deviation) are fractions of the diameter.
    SoftDisc(double radius, double sigma);

    // How much of the blurred disc there is, 0 to 1, at the square of a distance from its centre (a
    // fraction of the diameter), which spares the caller a square root per pixel.
    float atSquaredDistance(float squaredDistance) const {
        const float position = squaredDistance * scale_;
        if (!(position < last_)) {
            return values_.back();
        }
        const auto index = static_cast<std::size_t>(position);
        const float fraction = position - static_cast<float>(index);
        return values_[index] + (values_[index + 1] - values_[index]) * fraction;
    }

private:
    std::vector<float> values_; // evenly spaced in the squared distance
    float scale_ = 0;           // samples per unit of squared distance
    float last_ = 0;            // the last sample's position
};

} // namespace sorv
