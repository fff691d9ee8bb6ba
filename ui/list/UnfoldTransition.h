#pragma once

#include <sys/types.h>

#include <QEasingCurve>

#include <optional>
#include <unordered_set>
#include <vector>

namespace sorv {

// Where a row sits in the list once the list has settled.
struct RowSlot {
    pid_t id;
    double y;
    double height;
};

// Where a row sits and how much of it shows at one moment: `height` of its `naturalHeight` shows from
// its top, at `opacity`.
struct RowFrame {
    pid_t id;
    double y;
    double height;
    double naturalHeight;
    double opacity;
    // Leaving: the row folds away and is gone once the transition ends.
    bool leaving;
};

// The list's row transition: a new row grows downward from nothing while fading in, a leaving row folds
// upward while fading out, and the rows that stay move to their new places, all over 0.3 s with an
// ease-out. Rows stay stacked meanwhile: a row arriving where another leaves opens below it, and the rows
// further down make room for both. A change during a transition starts from where the rows are at that
// moment.
class UnfoldTransition {
public:
    static constexpr double duration = 0.3;

    // `spacing`: the gap the list leaves between two rows, which a folded row gives up.
    explicit UnfoldTransition(double spacing);

    // The rows as they will stand, in order. With `animate`, the move starts from the present frames;
    // without, the rows stand there at once (a running transition keeps its pace but heads there).
    void setRows(const std::vector<RowSlot>& rows, bool animate);
    // The share of the duration that has passed, 0 to 1; the curve is applied here.
    void setProgress(double linear);
    bool isRunning() const { return running_; }

    // Every row on screen in the list's order, leaving rows included until the end.
    std::vector<RowFrame> frames() const;
    std::optional<RowFrame> frame(pid_t id) const;
    // The bottom of the lowest row at this moment.
    double contentHeight() const;

private:
    struct Track {
        pid_t id;
        RowFrame from;
        RowFrame to;
    };
    RowFrame current(const Track& track) const;
    void stack(double top, const std::unordered_set<pid_t>& arriving);
    void finish();

    double spacing_;
    std::vector<Track> tracks_;
    QEasingCurve curve_;
    double eased_ = 1;
    bool running_ = false;
};

} // namespace sorv
