/*
 * Derives the orb's rectangles and lengths from the smaller side of the space, s, which is never
 * negative.
 */
#include "orb/OrbLayout.h"

#include <algorithm>

namespace sorv {

OrbLayout OrbLayout::of(QSizeF space) {
    OrbLayout layout;
    const double s = std::max(0.0, std::min(space.width(), space.height()));
    layout.size = s;
    layout.square = QRectF((space.width() - s) / 2, (space.height() - s) / 2, s, s);
    const QRectF local(0, 0, s, s);
    layout.shadowRadius = 0.08 * s;
    layout.depthGlowA = local.adjusted(0.03 * s, 0.03 * s, -0.03 * s, -0.03 * s);
    // At most 0.94 s wide within an 8-point inset.
    const double bHeight = std::max(0.0, s - 16);
    // s = 100 gives 84 by 84; s = 400 gives 376 by 384.
    const double bWidth = std::min(0.94 * s, bHeight);
    layout.depthGlowB = QRectF((s - bWidth) / 2, (s - bHeight) / 2, bWidth, bHeight);
    layout.coreGlows = local.adjusted(0.08 * s, 0.08 * s, -0.08 * s, -0.08 * s);
    layout.wavyBlobShift = 0.31 * s;
    // At 2 points or less the inset would leave no area, so an empty rectangle marks the centre.
    layout.rimRings = s > 2 ? local.adjusted(1, 1, -1, -1) : QRectF(s / 2, s / 2, 0, 0);
    return layout;
}

} // namespace sorv
