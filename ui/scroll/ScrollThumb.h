#pragma once

#include <QRectF>

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace sorv {

// The thin scroll area's own scroll thumb: where it lies for the measured content and scroll distance, and
// whether it shows. It shows on activity (a scroll movement or the pointer entering) and hides `idleDelay`
// after the last one; every activity schedules its own hide check, which does nothing once a newer activity
// has come.
class ScrollThumb {
public:
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    static constexpr double thumbWidth = 3;
    static constexpr double thumbMinHeight = 20;
    static constexpr double inset = 3;
    static constexpr std::chrono::milliseconds idleDelay{1200};

    // `schedule` runs the hide checks; `onVisibilityChanged` hears every change of `isThumbVisible`.
    ScrollThumb(Schedule schedule, std::function<void(bool visible)> onVisibilityChanged);
    ~ScrollThumb();
    ScrollThumb(const ScrollThumb&) = delete;
    ScrollThumb& operator=(const ScrollThumb&) = delete;

    // The content's frame relative to the scroll area: its top (negative once scrolled) and its height.
    // A move of more than half a point is activity.
    void contentFrameChanged(double minY, double height);
    void viewportChanged(double height);
    void pointerEntered() { noteActivity(); }
    void noteActivity();

    double contentHeight() const { return contentHeight_; }
    double offset() const { return offset_; }
    double viewport() const { return viewport_; }
    bool isThumbVisible() const { return isThumbVisible_; }
    std::int64_t activityGeneration() const { return activityGeneration_; }

    // The thumb in a view `width` wide, y growing downward; none while the content fits or is unmeasured.
    // It does not depend on the visibility: a hidden thumb has a place too.
    std::optional<QRectF> thumbRect(double width) const;

private:
    Schedule schedule_;
    std::function<void(bool)> onVisibilityChanged_;
    double contentHeight_ = 0;
    double offset_ = 0;
    double viewport_ = 0;
    bool isThumbVisible_ = false;
    std::int64_t activityGeneration_ = 0;
    // Dropped with the thumb, so that a check that outlives it does nothing.
    std::shared_ptr<ScrollThumb*> self_;
};

} // namespace sorv
