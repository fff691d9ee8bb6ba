#pragma once

#include "support/Clock.h"

namespace sorv {

// The elastic pull past the top of a scroll area: upward scrolling at the top edge pulls the content down
// against a rubber band's resistance, and once the scrolling stops the content springs back to the top.
// `overscroll` is how far the content lies below its resting place, never negative.
class ElasticPull {
public:
    // How hard the band resists: the share of a scroll that moves the content at the very start of a pull.
    static constexpr double resistance = 0.55;
    // The spring that brings the content back (per second); critically damped, so it never overshoots.
    static constexpr double returnRate = 12;
    // Nearer to rest than this, the content is at rest.
    static constexpr double restDistance = 0.5;

    // The content moved by a scroll of `distance` against the band, in an area `dimension` tall: it
    // never reaches `dimension`, however far the scroll goes.
    static double resisted(double distance, double dimension);
    // The scroll that moves the content by `overscroll` in an area `dimension` tall.
    static double unresisted(double overscroll, double dimension);

    double overscroll() const { return overscroll_; }
    bool isReturning() const { return returning_; }

    // A scroll of `delta` points while the content sits at its top or is pulled: positive pulls further,
    // negative gives the pull back. Stops a return under way. Answers the part of a negative delta that the
    // pull could not take, which scrolls the content itself; 0 otherwise.
    double scroll(double delta, double dimension);
    // The scrolling stopped: the content starts back at `now`.
    void release(MonoTime now);
    // The return's place at `now`; true once the content is back at rest.
    bool advance(MonoTime now);

private:
    double overscroll_ = 0;
    // The pull's length as scrolled, before the band's resistance.
    double distance_ = 0;
    bool returning_ = false;
    double returnFrom_ = 0;
    MonoTime returnStart_{};
};

} // namespace sorv
