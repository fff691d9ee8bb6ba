#include "panel/PaintCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>

namespace sorv {

namespace {

// Qt hands a blend of more than about 96 lines to its thread pool; at every frame of an animation, waking
// those threads costs more than the lines, so a picture goes in strips short of that.
constexpr int stripLines = 64;

// One of the three spans of a side: its place in the target, and where its pixels come from in the least
// picture; the middle span takes one line of it, stretched.
struct Span {
    int start;
    int length;
    int source;
    bool stretched;
};

std::array<Span, 3> spans(int length, int end) {
    return {Span{0, end, 0, false}, Span{end, length - 2 * end, end, true},
            Span{length - end, end, end + 1, false}};
}

} // namespace

void PaintCache::prepare(QSize size, qreal ratio, std::size_t key,
                         const std::function<void(QPainter&)>& draw) {
    if (!pixmap_.isNull() && size == size_ && ratio == ratio_ && key == key_) {
        return;
    }
    pixmap_ = QPixmap(size * ratio);
    pixmap_.setDevicePixelRatio(ratio);
    pixmap_.fill(Qt::transparent);
    QPainter picture(&pixmap_);
    draw(picture);
    size_ = size;
    ratio_ = ratio;
    key_ = key;
    ++draws_;
}

void PaintCache::prepareStrip(int width, int endWidth) {
    if (!strip_.isNull() && width == stripWidth_ && draws_ == stripOfDraw_) {
        return;
    }
    strip_ = QPixmap(QSize(width, size_.height()) * ratio_);
    strip_.setDevicePixelRatio(ratio_);
    strip_.fill(Qt::transparent);
    QPainter strip(&strip_);
    // The pixels as they are, the middle column repeated: what stretching them at each repaint gave.
    strip.setCompositionMode(QPainter::CompositionMode_Source);
    for (const Span& column : spans(width, endWidth)) {
        const double sourceWidth = column.stretched ? 1 : column.length;
        strip.drawPixmap(QRectF(column.start, 0, column.length, size_.height()), pixmap_,
                         QRectF(column.source * ratio_, 0, sourceWidth * ratio_, size_.height() * ratio_));
    }
    stripWidth_ = width;
    stripOfDraw_ = draws_;
}

void PaintCache::blit(QPainter& painter, const QPixmap& from, const QRect& target,
                      const QRectF& source) const {
    const bool stretchedDown = source.height() < target.height() * ratio_;
    for (int top = target.top(); top <= target.bottom(); top += stripLines) {
        const QRect part(target.left(), top, target.width(), std::min(stripLines, target.bottom() + 1 - top));
        const QRectF lines = stretchedDown ? source
                                           : QRectF(source.x(), source.y() + (top - target.top()) * ratio_,
                                                    source.width(), part.height() * ratio_);
        painter.drawPixmap(QRectF(part), from, lines);
    }
}

void PaintCache::paint(QPainter& painter, const QRegion& dirty, QSize size, std::size_t key,
                       const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
    prepare(size, ratio, key, draw);
    for (const QRect& rect : dirty) {
        const QRect whole = rect & QRect(QPoint(0, 0), size);
        if (!whole.isEmpty()) {
            blit(painter, pixmap_, whole,
                 QRectF(whole.x() * ratio, whole.y() * ratio, whole.width() * ratio, whole.height() * ratio));
        }
    }
}

void PaintCache::paintStretched(QPainter& painter, const QRegion& dirty, QSize size, QSize ends,
                                std::size_t key, const std::function<void(QPainter&, QSize)>& draw) {
    const QSize least(2 * ends.width() + 1, 2 * ends.height() + 1);
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
    // Smaller than its ends, or at a scale where they end inside a pixel: the whole picture at its size.
    if (size.width() < least.width() || size.height() < least.height() || ratio != std::round(ratio)) {
        paint(painter, dirty, size, key, [&](QPainter& picture) { draw(picture, size); });
        return;
    }
    prepare(least, ratio, key, [&](QPainter& picture) { draw(picture, least); });
    prepareStrip(size.width(), ends.width());
    // A line stretched must stay the line, not a blend of it and its neighbours.
    const bool smooth = painter.testRenderHint(QPainter::SmoothPixmapTransform);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRect bounds(QPoint(0, 0), size);
    for (const QRect& rect : dirty) {
        for (const Span& row : spans(size.height(), ends.height())) {
            const QRect cell = rect & bounds & QRect(0, row.start, size.width(), row.length);
            if (cell.isEmpty()) {
                continue;
            }
            const double y = row.stretched ? row.source : row.source + cell.y() - row.start;
            const double height = row.stretched ? 1 : cell.height();
            blit(painter, strip_, cell,
                 QRectF(cell.x() * ratio, y * ratio, cell.width() * ratio, height * ratio));
        }
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
}

} // namespace sorv
