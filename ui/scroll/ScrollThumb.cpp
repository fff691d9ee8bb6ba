/*
 * Derives the thumb's rectangle from the last reported content height, offset and viewport height,
 * and keeps a visibility flag driven by activity. Content movement and pointer entry both lead to
 * one activity counter; a delayed check hides the thumb if the counter still has the value it was
 * scheduled with.
 */
#include "ui/scroll/ScrollThumb.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

ScrollThumb::ScrollThumb(Schedule schedule, std::function<void(bool visible)> onVisibilityChanged)
    : schedule_(std::move(schedule)), onVisibilityChanged_(std::move(onVisibilityChanged)),
      self_(std::make_shared<ScrollThumb*>(this)) {}

ScrollThumb::~ScrollThumb() = default;

void ScrollThumb::contentFrameChanged(double minY, double height) {
    contentHeight_ = height;
    // A difference that is not a number compares false, so it is no activity either.
    if (std::abs(minY + offset_) > 0.5) {
        noteActivity();
    }
    // Stored at every call, so the comparison above is with the previous position and steps of
    // half a point or less do not add up to activity.
    offset_ = -minY;
}

void ScrollThumb::viewportChanged(double height) {
    viewport_ = height;
}

void ScrollThumb::noteActivity() {
    if (!isThumbVisible_) {
        isThumbVisible_ = true;
        if (onVisibilityChanged_) {
            onVisibilityChanged_(true);
        }
    }
    const std::int64_t generation = ++activityGeneration_;
    schedule_(idleDelay, [self = std::weak_ptr<ScrollThumb*>(self_), generation] {
        const auto alive = self.lock();
        if (!alive) {
            return;
        }
        ScrollThumb& thumb = **alive;
        if (thumb.activityGeneration_ != generation || !thumb.isThumbVisible_) {
            return;
        }
        thumb.isThumbVisible_ = false;
        if (thumb.onVisibilityChanged_) {
            thumb.onVisibilityChanged_(false);
        }
    });
}

std::optional<QRectF> ScrollThumb::thumbRect(double width) const {
    if (!(contentHeight_ > viewport_) || !(viewport_ > 0)) {
        return std::nullopt;
    }
    const double track = viewport_ - 2 * inset;
    // A viewport of 206 has a track of 200; content 824 tall gives a length of 206 * 200 / 824 =
    // 50 and a travel of 150, so an offset of 309 out of 618 puts the thumb at 3 + 75 = 78.
    const double length = std::max(thumbMinHeight, viewport_ * track / contentHeight_);
    const double travel = std::max(0.0, track - length);
    double progress = offset_ / (contentHeight_ - viewport_);
    // A pull past the top makes the offset negative; the thumb then stays at the top of its track.
    if (!(progress > 0)) {
        progress = 0;
    } else if (progress > 1) {
        progress = 1;
    }
    return QRectF(width - inset - thumbWidth, inset + travel * progress, thumbWidth, length);
}

} // namespace sorv
