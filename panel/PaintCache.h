#pragma once

#include <QPixmap>
#include <QRegion>
#include <QSize>

#include <cstddef>
#include <functional>

class QPainter;

namespace sorv {

// A drawing that changes only with its size and a few inputs, kept as a pixmap so that repainting part of
// it (a figure that changes above it) costs that part alone instead of rasterising the whole shape again.
class PaintCache {
public:
    // Draws into `painter`, clipped to `dirty`, the picture `draw` makes at `size`; `key` sums up every
    // other input of `draw` (colours, radii), and `draw` runs again only when it or the size changes.
    void paint(QPainter& painter, const QRegion& dirty, QSize size, std::size_t key,
               const std::function<void(QPainter&)>& draw);

    // The same for a picture whose rows are all alike between its top and bottom `ends`, and its columns
    // between its left and right ends, as a rounded card's: drawn once at the least size that holds both
    // ends, then stretched to `size`, so that a card growing frame by frame draws nothing anew. `draw` draws
    // at the size it is given. The columns are stretched once per width into a strip kept beside the
    // picture, so that a repaint along the top or bottom edge copies pixels rather than scales them.
    void paintStretched(QPainter& painter, const QRegion& dirty, QSize size, QSize ends, std::size_t key,
                        const std::function<void(QPainter&, QSize)>& draw);

    // How many times the picture was drawn anew.
    int draws() const { return draws_; }

private:
    // Makes the picture again when any of its inputs changed.
    void prepare(QSize size, qreal ratio, std::size_t key, const std::function<void(QPainter&)>& draw);
    // The least picture stretched to `width`, its height kept.
    void prepareStrip(int width, int endWidth);
    void blit(QPainter& painter, const QPixmap& from, const QRect& target, const QRectF& source) const;

    QPixmap pixmap_;
    QSize size_;
    qreal ratio_ = 0;
    std::size_t key_ = 0;
    int draws_ = 0;
    QPixmap strip_;
    int stripWidth_ = 0;
    int stripOfDraw_ = 0; // the drawing of the least picture the strip was stretched from
};

} // namespace sorv
