/*
 * Turns scroll distance into a damped displacement and brings it back over time. While the user
 * scrolls, the raw distance is what adds up and the overscroll follows from it; during a return
 * the overscroll is worked out from its start value and the time passed. A scroll that interrupts
 * a return must therefore recover the distance first.
 */
#include "ui/scroll/ElasticPull.h"

#include <algorithm>
#include <cmath>

namespace sorv {

double ElasticPull::resisted(double distance, double dimension) {
    if (!(distance > 0) || !(dimension > 0)) {
        return 0;
    }
    // A scroll of 100 in an area 550 tall gives 100 * 0.55 / 550 = 0.1, so the content moves (1 -
    // 1 / 1.1) * 550 = 50.
    return (1 - 1 / (distance * resistance / dimension + 1)) * dimension;
}

double ElasticPull::unresisted(double overscroll, double dimension) {
    if (!(overscroll > 0) || !(dimension > 0)) {
        return 0;
    }
    // The band never lets the content reach the area's height; a pull held there stays just short of it.
    const double share = std::min(overscroll / dimension, 0.999);
    return (1 / (1 - share) - 1) * dimension / resistance;
}

double ElasticPull::scroll(double delta, double dimension) {
    // `release` cleared the distance, so the inverse of the curve restores it from the present
    // overscroll; without this the content would jump.
    if (returning_) {
        returning_ = false;
        distance_ = unresisted(overscroll_, dimension);
    }
    if (!std::isfinite(delta)) {
        return 0;
    }
    distance_ += delta;
    double rest = 0;
    if (distance_ < 0) {
        rest = distance_;
        distance_ = 0;
    }
    overscroll_ = resisted(distance_, dimension);
    return rest;
}

void ElasticPull::release(MonoTime now) {
    distance_ = 0;
    if (overscroll_ <= 0) {
        returning_ = false;
        overscroll_ = 0;
        return;
    }
    returning_ = true;
    returnFrom_ = overscroll_;
    returnStart_ = now;
}

bool ElasticPull::advance(MonoTime now) {
    if (!returning_) {
        return overscroll_ <= 0;
    }
    const double t = std::max(0.0, secondsBetween(returnStart_, now));
    // Depends on the time since the start alone, not on the previous frame, so late or uneven
    // frames do not change the path.
    const double left = returnFrom_ * (1 + returnRate * t) * std::exp(-returnRate * t);
    if (left < restDistance) {
        overscroll_ = 0;
        returning_ = false;
        return true;
    }
    overscroll_ = left;
    return false;
}

} // namespace sorv
