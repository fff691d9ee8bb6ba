/*
 * Turns pointer and accessibility edits into calls on the host and the value flash. A press or
 * move goes through one step that sets the limit, tells the host and shows the value; the release
 * ends the drag and schedules the hiding.
 */
#include "ui/band/ThresholdDrag.h"

#include "ui/band/ThresholdBarGeometry.h"
#include "ui/band/ValueFlash.h"

#include <utility>

namespace sorv {

ThresholdDrag::ThresholdDrag(Host host, ValueFlash& showsValue, double defaultValue)
    : host_(std::move(host)), showsValue_(showsValue), defaultValue_(defaultValue) {}

void ThresholdDrag::press(double x, double width) {
    dragging_ = true;
    resetsOnRelease_ = false;
    step(x, width);
}

void ThresholdDrag::doubleClick(double x, double width) {
    if (!dragging_) {
        press(x, width);
    }
    // Only noted here: the reset waits for the release, so moves made before it still set limits.
    resetsOnRelease_ = true;
}

void ThresholdDrag::move(double x, double width) {
    if (dragging_) {
        step(x, width);
    }
}

void ThresholdDrag::release() {
    if (!dragging_) {
        return;
    }
    dragging_ = false;
    // The end writes no limit: the last step's stands.
    host_.onRelease();
    showsValue_.hideAfter(hideAfterDrag);
    // After a double click the host hears onRelease twice, for the drag's end and for the reset,
    // and the reset's 900 ms hide supersedes the 400 ms one just scheduled.
    if (std::exchange(resetsOnRelease_, false)) {
        resetToDefault();
    }
}

void ThresholdDrag::step(double x, double width) {
    host_.setThreshold(ThresholdBarGeometry::limitAt(x, width));
    host_.onDrag();
    showsValue_.show();
}

void ThresholdDrag::resetToDefault() {
    host_.setThreshold(defaultValue_);
    host_.onDrag();
    host_.onRelease();
    showsValue_.show();
    showsValue_.hideAfter(hideAfterReset);
}

void ThresholdDrag::increment() {
    // Steps from the limit the host holds now, without onDrag, onRelease or a flash: 98 goes to
    // 100, not 103.
    host_.setThreshold(ThresholdBarGeometry::stepped(host_.threshold(), accessibilityStep));
}

void ThresholdDrag::decrement() {
    host_.setThreshold(ThresholdBarGeometry::stepped(host_.threshold(), -accessibilityStep));
}

} // namespace sorv
