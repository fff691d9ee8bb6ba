#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sorv::glyphs {

// Our own drawings of the two symbols the panel uses, so they look the same under every icon theme.
// Each fills the square of side `size` centred in `rect`; `size` is the symbol's font size.

// A chip: a rounded square with a smaller square inside and three pins on each side.
void paintCpu(QPainter& painter, const QRectF& rect, double size, const QColor& color);
// A cross of two strokes.
void paintXmark(QPainter& painter, const QRectF& rect, double size, const QColor& color);

} // namespace sorv::glyphs
