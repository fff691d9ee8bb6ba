#include "ui/list/UnfoldTransition.h"

#include "ui/kit/AnimatedValue.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sorv {
namespace {

double lerp(double from, double to, double t) {
    return from + (to - from) * t;
}

} // namespace

UnfoldTransition::UnfoldTransition(double spacing) : spacing_(spacing), curve_(easeOutCurve()) {}

RowFrame UnfoldTransition::current(const Track& track) const {
    const double t = running_ ? eased_ : 1;
    return RowFrame{track.id,
                    lerp(track.from.y, track.to.y, t),
                    lerp(track.from.height, track.to.height, t),
                    track.to.naturalHeight,
                    lerp(track.from.opacity, track.to.opacity, t),
                    track.to.leaving};
}

void UnfoldTransition::setRows(const std::vector<RowSlot>& rows, bool animate) {
    std::unordered_map<pid_t, const Track*> old;
    for (const Track& track : tracks_) {
        old.emplace(track.id, &track);
    }
    std::unordered_map<pid_t, std::size_t> next;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        next.emplace(rows[i].id, i);
    }
    // Without a transition of its own, a change joins a running one at its pace, or stands at once.
    const bool moves = animate || running_;

    std::vector<Track> tracks;
    tracks.reserve(rows.size() + tracks_.size());
    std::unordered_set<pid_t> arriving;
    std::size_t taken = 0;
    const auto takeSlotsUpTo = [&](std::size_t end) {
        for (; taken < end; ++taken) {
            const RowSlot& slot = rows[taken];
            const RowFrame target{slot.id, slot.y, slot.height, slot.height, 1, false};
            RowFrame from = target;
            const auto found = old.find(slot.id);
            if (found != old.end() && moves) {
                from = animate ? current(*found->second) : found->second->from;
            } else if (animate) {
                // A new row starts folded; where, the stacking decides.
                from.height = 0;
                from.opacity = 0;
                arriving.insert(slot.id);
            }
            tracks.push_back(Track{slot.id, from, target});
        }
    };
    // The new order, each leaving row kept after the row it followed, so that it folds where it stood.
    for (const Track& track : tracks_) {
        const auto kept = next.find(track.id);
        if (kept != next.end()) {
            takeSlotsUpTo(kept->second + 1);
        } else if (track.to.leaving && running_) {
            tracks.push_back(animate ? Track{track.id, current(track), track.to} : track);
        } else if (animate) {
            const RowFrame from = current(track);
            RowFrame to = from;
            to.height = 0;
            to.opacity = 0;
            to.leaving = true;
            tracks.push_back(Track{track.id, from, to});
        }
    }
    takeSlotsUpTo(rows.size());
    // Where the rows begin: the first place the list gives, or, when every row leaves, the first row now.
    double top = 0;
    if (!rows.empty()) {
        top = rows.front().y;
    } else if (!tracks_.empty()) {
        top = current(tracks_.front()).y;
    }
    tracks_ = std::move(tracks);
    stack(top, arriving);

    if (animate) {
        running_ = true;
        eased_ = 0;
    } else if (!running_) {
        finish();
    }
}

// A folded row takes no room, and a row part-way gives up that share of its gap: a new row opens where
// the rows before it end now, and a leaving row folds toward where the rows before it will end.
void UnfoldTransition::stack(double top, const std::unordered_set<pid_t>& arriving) {
    const auto share = [](const RowFrame& frame) {
        return frame.naturalHeight > 0 ? std::clamp(frame.height / frame.naturalHeight, 0.0, 1.0) : 0.0;
    };
    double opening = top;
    double closing = top;
    for (Track& track : tracks_) {
        if (arriving.contains(track.id)) {
            track.from.y = opening;
        } else {
            opening = track.from.y + track.from.height + spacing_ * share(track.from);
        }
        if (track.to.leaving) {
            track.to.y = closing;
        } else {
            closing = track.to.y + track.to.height + spacing_ * share(track.to);
        }
    }
}

void UnfoldTransition::setProgress(double linear) {
    if (!running_) {
        return;
    }
    const double t = std::clamp(linear, 0.0, 1.0);
    eased_ = curve_.valueForProgress(t);
    if (t >= 1) {
        finish();
    }
}

void UnfoldTransition::finish() {
    running_ = false;
    eased_ = 1;
    std::erase_if(tracks_, [](const Track& track) { return track.to.leaving; });
    for (Track& track : tracks_) {
        track.from = track.to;
    }
}

std::vector<RowFrame> UnfoldTransition::frames() const {
    std::vector<RowFrame> result;
    result.reserve(tracks_.size());
    for (const Track& track : tracks_) {
        result.push_back(current(track));
    }
    return result;
}

std::optional<RowFrame> UnfoldTransition::frame(pid_t id) const {
    for (const Track& track : tracks_) {
        if (track.id == id) {
            return current(track);
        }
    }
    return std::nullopt;
}

double UnfoldTransition::contentHeight() const {
    double bottom = 0;
    for (const Track& track : tracks_) {
        const RowFrame now = current(track);
        bottom = std::max(bottom, now.y + now.height);
    }
    return bottom;
}

} // namespace sorv
