#include "panel/PaintCache.h"

#include <QPaintDevice>
#include <QPainter>

#include <algorithm>

namespace sorv {

void PaintCache::paint(QPainter& painter, const QRegion& dirty, QSize size, std::size_t key,
                       const std::function<void(QPainter&)>& draw) {
    if (size.isEmpty()) {
        return;
    }
    const qreal ratio = painter.device() != nullptr ? painter.device()->devicePixelRatio() : 1.0;
    if (pixmap_.isNull() || size != size_ || ratio != ratio_ || key != key_) {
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
    // Qt hands a blend of more than about 96 lines to its thread pool; at every frame of an animation,
    // waking those threads costs more than the lines, so the picture goes in strips short of that.
    constexpr int stripLines = 64;
    for (const QRect& rect : dirty) {
        const QRect whole = rect & QRect(QPoint(0, 0), size);
        for (int top = whole.top(); top <= whole.bottom(); top += stripLines) {
            const QRect part(whole.left(), top, whole.width(),
                             std::min(stripLines, whole.bottom() + 1 - top));
            const QRectF source(part.x() * ratio, part.y() * ratio, part.width() * ratio,
                                part.height() * ratio);
            painter.drawPixmap(QRectF(part), pixmap_, source);
        }
    }
}

} // namespace sorv
