#pragma once

#include <QRectF>
#include <QSizeF>

namespace sorv {

// Where the orb's parts lie in the space it is given, in points. The orb is the circle inscribed in a
// square of side s, the smaller side of the space, centred in it; the glows' rectangles are relative
// to that square's top-left corner.
struct OrbLayout {
    double size = 0;
    QRectF square;
    double shadowRadius = 0;
    QRectF depthGlowA;
    QRectF depthGlowB;
    QRectF coreGlows;
    // How far the first wavy blob is moved down and the second up.
    double wavyBlobShift = 0;
    // The square the rim rings are inscribed in.
    QRectF rimRings;

    static OrbLayout of(QSizeF space);
};

} // namespace sorv
