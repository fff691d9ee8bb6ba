/*
 * Drives an `UnfoldTransition` with a Qt clock running from 0 to 1 and signals after each step.
 */
#include "ui/list/UnfoldAnimator.h"

#include <QVariantAnimation>

#include <cmath>

namespace sorv {

UnfoldAnimator::UnfoldAnimator(double spacing, QObject* parent)
    : QObject(parent), transition_(spacing), clock_(new QVariantAnimation(this)) {
    // Linear time; the transition applies its own curve.
    clock_->setStartValue(0.0);
    clock_->setEndValue(1.0);
    clock_->setDuration(static_cast<int>(std::lround(UnfoldTransition::duration * 1000)));
    connect(clock_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        transition_.setProgress(value.toDouble());
        emit framesChanged();
    });
    connect(clock_, &QVariantAnimation::finished, this, [this] {
        // Reaching 1 normally ends the transition already; this catches a clock that finished
        // without it, so leaving rows are still removed.
        if (transition_.isRunning()) {
            transition_.setProgress(1);
            emit framesChanged();
        }
    });
}

void UnfoldAnimator::setRows(const std::vector<RowSlot>& rows, bool animate) {
    transition_.setRows(rows, animate);
    if (animate) {
        // `start` does nothing on a running animation, so it is stopped first to begin again from
        // 0. The rows were handed over before that, while the transition still held the progress
        // their current frames are taken from.
        clock_->stop();
        clock_->start();
    }
    emit framesChanged();
}

} // namespace sorv
