#pragma once

#include <QPainterPath>
#include <QRectF>

namespace sorv::BubbleShape {

// The coach mark's outline in `rect`, y growing downward: a rounded body under the top `arrowHeight`, and
// an arrow on its top edge whose tip touches the top `arrowInset` from the left edge; its base is twice
// `arrowHeight` wide. Body and arrow fill as one shape.
QPainterPath path(const QRectF& rect, double arrowInset, double arrowHeight = 7, double radius = 8);

} // namespace sorv::BubbleShape
