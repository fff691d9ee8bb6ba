#pragma once

#include <chrono>
#include <functional>

namespace sorv {

class ValueFlash;

// What a threshold bar's pointer and accessibility edits do to the limit, in which order they call their
// host, and when they flash the value. The press is the drag's first step, so a click is a drag of one step;
// the second click of a double click is a step too, and its release resets the limit. Main thread only.
class ThresholdDrag {
public:
    struct Host {
        std::function<double()> threshold;
        std::function<void(double)> setThreshold;
        // After every drag step and after a reset.
        std::function<void()> onDrag;
        // When a drag ends and after a reset.
        std::function<void()> onRelease;
    };

    static constexpr std::chrono::milliseconds hideAfterDrag{400};
    static constexpr std::chrono::milliseconds hideAfterReset{900};
    static constexpr double accessibilityStep = 5;

    ThresholdDrag(Host host, ValueFlash& showsValue, double defaultValue);

    // A button press at `x` on a bar `width` wide.
    void press(double x, double width);
    // The press just made is the second of a double click (a press without one before counts as one).
    void doubleClick(double x, double width);
    // The pointer moved with the button held; nothing without a press before.
    void move(double x, double width);
    // The button went up; nothing without a press before.
    void release();
    bool isDragging() const { return dragging_; }

    void resetToDefault();
    void increment();
    void decrement();

    double defaultValue() const { return defaultValue_; }

private:
    void step(double x, double width);

    Host host_;
    ValueFlash& showsValue_;
    double defaultValue_;
    bool dragging_ = false;
    bool resetsOnRelease_ = false;
};

} // namespace sorv
