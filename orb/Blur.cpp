#include "orb/Blur.h"

#include <QImage>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace sorv::blur {
namespace {

// Far beyond any blur the orb asks for; keeps the fixed-point division below exact.
constexpr int largestRadius = 1000;

// round(sum / n) by one multiplication: exact for every sum of up to n values of 0 to 255.
class Mean {
public:
    explicit Mean(int n) : n_(static_cast<std::uint64_t>(n)), mul_(((std::uint64_t{1} << 40) + 2 * n_ - 1) / (2 * n_)) {}
    std::uint32_t operator()(std::uint32_t sum) const {
        return static_cast<std::uint32_t>(((2 * std::uint64_t{sum} + n_) * mul_) >> 40);
    }

private:
    std::uint64_t n_;
    std::uint64_t mul_;
};

struct Sums {
    std::uint32_t c[4] = {0, 0, 0, 0};

    void add(std::uint32_t px) {
        c[0] += px & 0xff;
        c[1] += (px >> 8) & 0xff;
        c[2] += (px >> 16) & 0xff;
        c[3] += px >> 24;
    }
    void remove(std::uint32_t px) {
        c[0] -= px & 0xff;
        c[1] -= (px >> 8) & 0xff;
        c[2] -= (px >> 16) & 0xff;
        c[3] -= px >> 24;
    }
    std::uint32_t mean(const Mean& m) const { return m(c[0]) | m(c[1]) << 8 | m(c[2]) << 16 | m(c[3]) << 24; }
};

void blurRows(QImage& image, int r) {
    const int w = image.width();
    const Mean mean(2 * r + 1);
    std::vector<std::uint32_t> row(static_cast<std::size_t>(w));
    for (int y = 0; y < image.height(); ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::memcpy(row.data(), out, row.size() * sizeof(std::uint32_t));
        Sums sums;
        for (int x = 0; x <= r && x < w; ++x) {
            sums.add(row[static_cast<std::size_t>(x)]);
        }
        for (int x = 0; x < w; ++x) {
            out[x] = sums.mean(mean);
            if (x + r + 1 < w) {
                sums.add(row[static_cast<std::size_t>(x + r + 1)]);
            }
            if (x - r >= 0) {
                sums.remove(row[static_cast<std::size_t>(x - r)]);
            }
        }
    }
}

// Walks down the image once, keeping one running sum per column and channel.
void blurColumns(QImage& image, int r) {
    const int w = image.width();
    const int h = image.height();
    const Mean mean(2 * r + 1);
    const auto line = [&](int y) { return reinterpret_cast<const std::uint32_t*>(image.constScanLine(y)); };
    std::vector<Sums> sums(static_cast<std::size_t>(w));
    for (int y = 0; y <= r && y < h; ++y) {
        const std::uint32_t* in = line(y);
        for (int x = 0; x < w; ++x) {
            sums[static_cast<std::size_t>(x)].add(in[x]);
        }
    }
    // Rows are overwritten only after they have left every later window, so a window's worth of
    // original rows is kept aside.
    const int kept = std::min(r + 1, h);
    std::vector<std::uint32_t> originals(static_cast<std::size_t>(kept) * static_cast<std::size_t>(w));
    const auto keptRow = [&](int y) { return originals.data() + static_cast<std::size_t>(y % kept) * w; };
    for (int y = 0; y < h; ++y) {
        auto* out = reinterpret_cast<std::uint32_t*>(image.scanLine(y));
        std::memcpy(keptRow(y), out, static_cast<std::size_t>(w) * sizeof(std::uint32_t));
        for (int x = 0; x < w; ++x) {
            out[x] = sums[static_cast<std::size_t>(x)].mean(mean);
        }
        if (y + r + 1 < h) {
            const std::uint32_t* in = line(y + r + 1);
            for (int x = 0; x < w; ++x) {
                sums[static_cast<std::size_t>(x)].add(in[x]);
            }
        }
        if (y - r >= 0) {
            const std::uint32_t* in = keptRow(y - r);
            for (int x = 0; x < w; ++x) {
                sums[static_cast<std::size_t>(x)].remove(in[x]);
            }
        }
    }
}

} // namespace

void boxBlur(QImage& image, int radius) {
    if (radius <= 0 || image.isNull() || image.format() != QImage::Format_ARGB32_Premultiplied) {
        return;
    }
    radius = std::min(radius, largestRadius);
    blurRows(image, radius);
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
    for (const int radius : gaussianBoxRadii(sigma)) {
        boxBlur(image, radius);
    }
}

} // namespace sorv::blur
