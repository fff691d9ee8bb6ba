#pragma once

#include "ui/list/UnfoldTransition.h"

#include <QObject>

class QVariantAnimation;

namespace sorv {

// Runs the list's row transition in time: the list hands it the settled rows whenever its rows change,
// and places each row widget at its frame on every `framesChanged`. With `animate` false (reduce motion,
// or a change that keeps the order) the rows stand at once.
class UnfoldAnimator : public QObject {
    Q_OBJECT
public:
    // `spacing`: the gap between two rows of the list.
    explicit UnfoldAnimator(double spacing, QObject* parent = nullptr);

    void setRows(const std::vector<RowSlot>& rows, bool animate);
    const UnfoldTransition& transition() const { return transition_; }
    bool isRunning() const { return transition_.isRunning(); }

signals:
    // Rows moved, grew, faded, or left for good (a leaving row's id is no longer among the frames).
    void framesChanged();

private:
    UnfoldTransition transition_;
    QVariantAnimation* clock_;
};

} // namespace sorv
