#pragma once

#include <QPainterPath>
#include <QRectF>

namespace sorv::BubbleShape {

// Which edge of the bubble carries its arrow.
enum class ArrowEdge { top, bottom };

// The coach mark's outline in `rect`, y growing downward: a rounded body beside an arrow `arrowHeight`
// tall on its top (or bottom) edge, whose tip touches that edge of `rect` `arrowInset` from the left
// edge; its base is twice `arrowHeight` wide. Body and arrow fill as one shape.
QPainterPath path(const QRectF& rect, double arrowInset, double arrowHeight = 7, double radius = 8,
                  ArrowEdge edge = ArrowEdge::top);

} // namespace sorv::BubbleShape
