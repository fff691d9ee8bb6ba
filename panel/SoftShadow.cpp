#include "panel/SoftShadow.h"

#include <QPainter>

#include <algorithm>
#include <cmath>
#include <vector>

namespace sorv::SoftShadow {
namespace {

// Three box blurs of this radius come close to a Gaussian, and reach three radii far.
constexpr int boxRadius = (extent - drop) / 3;

// One pass of a box blur over the alpha channel of a premultiplied image, along rows or columns.
void boxBlur(QImage& image, bool alongRows) {
    const int w = image.width();
    const int h = image.height();
    const int lines = alongRows ? h : w;
    const int length = alongRows ? w : h;
    const int window = 2 * boxRadius + 1;
    std::vector<int> source(static_cast<std::size_t>(length));
    for (int line = 0; line < lines; ++line) {
        auto pixel = [&](int i) -> QRgb& {
            const int x = alongRows ? i : line;
            const int y = alongRows ? line : i;
            return reinterpret_cast<QRgb*>(image.scanLine(y))[x];
        };
        for (int i = 0; i < length; ++i) {
            source[static_cast<std::size_t>(i)] = qAlpha(pixel(i));
        }
        int sum = 0;
        for (int i = -boxRadius; i <= boxRadius; ++i) {
            if (i >= 0 && i < length) {
                sum += source[static_cast<std::size_t>(i)];
            }
        }
        for (int i = 0; i < length; ++i) {
            const int a = (sum + window / 2) / window;
            pixel(i) = qRgba(0, 0, 0, a);
            const int leaving = i - boxRadius;
            const int entering = i + boxRadius + 1;
            if (leaving >= 0) {
                sum -= source[static_cast<std::size_t>(leaving)];
            }
            if (entering < length) {
                sum += source[static_cast<std::size_t>(entering)];
            }
        }
    }
}

struct Pieces {
    QImage image;
    double radius = -1;
    // The template's rounded rectangle starts `extent` inside the image and is `2 * corner` on a side plus
    // one point of straight edge, which the nine pieces stretch.
    int corner = 0;
};

const Pieces& pieces(double radius) {
    static Pieces cached;
    if (cached.radius != radius) {
        const int corner = static_cast<int>(std::ceil(radius)) + extent;
        const int side = 2 * corner + 1;
        QPainterPath outline;
        outline.addRoundedRect(QRectF(extent, extent, side, side), radius, radius);
        cached.image = render(outline, QSize(side + 2 * extent, side + 2 * extent));
        cached.radius = radius;
        cached.corner = corner;
    }
    return cached;
}

} // namespace

QImage render(const QPainterPath& outline, QSize size) {
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0, 0, 0, static_cast<int>(std::lround(alpha * 255))));
        painter.drawPath(outline.translated(0, drop));
    }
    for (int pass = 0; pass < 3; ++pass) {
        boxBlur(image, true);
        boxBlur(image, false);
    }
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setCompositionMode(QPainter::CompositionMode_Clear);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::black);
    painter.drawPath(outline);
    return image;
}

void paintRoundedRect(QPainter& painter, const QRectF& rect, double radius, const QRegion& region) {
    const Pieces& p = pieces(radius);
    const QRect outer = rect.toAlignedRect().adjusted(-extent, -extent, extent, extent);
    // Only the band around the rectangle, where the shadow shows.
    const QRegion band =
        QRegion(outer) - QRegion(rect.toAlignedRect().adjusted(p.corner, p.corner, -p.corner, -p.corner));
    const QRegion needed = region & band;
    if (needed.isEmpty()) {
        return;
    }
    const int c = p.corner + extent; // a corner piece, image side
    const int w = outer.width();
    const int h = outer.height();
    if (w < 2 * c || h < 2 * c) {
        // Too small for the pieces: the shadow of this very rectangle.
        QPainterPath outline;
        outline.addRoundedRect(QRectF(extent, extent, rect.width(), rect.height()), radius, radius);
        painter.drawImage(outer.topLeft(), render(outline, outer.size()));
        return;
    }
    painter.save();
    painter.setClipRegion(needed);
    const int s = p.image.width();
    const int mid = s - 2 * c; // the one-point straight stretch
    const int xs[3] = {0, c, w - c};
    const int ws[3] = {c, w - 2 * c, c};
    const int ys[3] = {0, c, h - c};
    const int hs[3] = {c, h - 2 * c, c};
    const int from[3] = {0, c, c + mid};
    const int span[3] = {c, mid, c};
    for (int row = 0; row < 3; ++row) {
        for (int col = 0; col < 3; ++col) {
            if (row == 1 && col == 1) {
                continue; // under the rectangle: nothing shows there
            }
            const QRect target(outer.x() + xs[col], outer.y() + ys[row], ws[col], hs[row]);
            const QRect source(from[col], from[row], span[col], span[row]);
            if (target.isValid()) {
                painter.drawImage(target, p.image, source);
            }
        }
    }
    painter.restore();
}

} // namespace sorv::SoftShadow
