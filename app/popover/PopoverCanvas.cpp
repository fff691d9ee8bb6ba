/*
 * Places the card inside the panel and passes its height on: a resize runs layoutCard, which
 * writes a changed height to the shared state before calling the callback.
 */
#include "app/popover/PopoverCanvas.h"

#include <utility>

namespace sorv {

PopoverCanvas::PopoverCanvas(ProcessMonitor& monitor, PopoverState& state,
                             std::function<void(double)> onHeightChange, QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state), onHeightChange_(std::move(onHeightChange)) {
    setAttribute(Qt::WA_TranslucentBackground);
}

QRect PopoverCanvas::cardGeometry() const { return {margin, margin, cardWidth, cardHeight_}; }

void PopoverCanvas::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutCard();
}

void PopoverCanvas::layoutCard() {
    const double height = cardHeight_;
    // The initial -1 makes the first resize report. The height is stored before the callback, so a
    // resize made from within it stops here.
    if (height != reportedHeight_) {
        reportedHeight_ = height;
        state_.formHeight = height;
        onHeightChange_(height);
    }
}

} // namespace sorv
