#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace sorv {

// Small vector glyphs of our own, so that they look the same under every icon theme.
namespace Symbols {

enum class Symbol { xmark, xmarkCircleFill };

// The glyph fitted into `box` in `colour`; `weight` thickens the strokes (1 regular, about 1.3 semibold).
void paint(QPainter& painter, Symbol symbol, const QRectF& box, const QColor& colour, double weight = 1);

} // namespace Symbols

} // namespace sorv
