#include "orb/SoftDisc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace sorv {
namespace {

// Samples of the profile along the distance, per diameter, and in the squared distance; even the largest
// orb then reads values less than a pixel apart, and the profile bends over tens of pixels.
constexpr double samplesPerUnit = 512;
constexpr std::size_t squaredSamples = 4096;

} // namespace

SoftDisc::SoftDisc(double radius, double sigma) {
    // The Gaussian about a point at distance r from the centre, summed over the disc: across the disc in
    // one direction analytically (the erf of the chord's half-length), along the other numerically.
    const double reach = radius + 6 * sigma;
    const auto count = static_cast<std::size_t>(std::ceil(reach * samplesPerUnit)) + 2;
    std::vector<double> profile(count);
    const double norm = 1 / (sigma * std::sqrt(2 * std::numbers::pi));
    const auto integrand = [&](double u, double r) {
        const double chord = std::sqrt(std::max(0.0, radius * radius - u * u));
        const double along = (u - r) / sigma;
        return norm * std::exp(-0.5 * along * along) * std::erf(chord / (sigma * std::numbers::sqrt2));
    };
    constexpr int intervals = 48; // even, for Simpson's rule
    for (std::size_t i = 0; i < count; ++i) {
        const double r = static_cast<double>(i) / samplesPerUnit;
        const double from = std::max(-radius, r - 6 * sigma);
        const double to = std::min(radius, r + 6 * sigma);
        if (to <= from) {
            continue;
        }
        const double h = (to - from) / intervals;
        double sum = integrand(from, r) + integrand(to, r);
        for (int k = 1; k < intervals; ++k) {
            sum += (k % 2 == 1 ? 4 : 2) * integrand(from + k * h, r);
        }
        profile[i] = std::clamp(sum * h / 3, 0.0, 1.0);
    }
    // Resampled on the squared distance.
    const double end = static_cast<double>(count - 1) / samplesPerUnit;
    values_.resize(squaredSamples + 1);
    scale_ = static_cast<float>(squaredSamples / (end * end));
    last_ = static_cast<float>(squaredSamples);
    for (std::size_t k = 0; k <= squaredSamples; ++k) {
        const double r = std::sqrt(static_cast<double>(k) / squaredSamples) * end;
        const double position = r * samplesPerUnit;
        const auto index = std::min(static_cast<std::size_t>(position), count - 2);
        const double fraction = position - static_cast<double>(index);
        values_[k] = static_cast<float>(profile[index] + (profile[index + 1] - profile[index]) * fraction);
    }
}

} // namespace sorv
