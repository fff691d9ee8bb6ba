/*
 * Joins two observables into one callback: each subscription stores its value and calls combine,
 * which delivers only a complete and changed pair.
 */
#include "app/LevelBinding.h"

namespace sorv {

LevelBinding::LevelBinding(const Observable<double>& level, const Observable<LoadZone>& zone, Deliver deliver)
    : deliver_(std::move(deliver)) {
    levelSubscription_ = level.subscribe([this](const double& value) {
        level_ = value;
        combine();
    });
    zoneSubscription_ = zone.subscribe([this](const LoadZone& value) {
        zone_ = value;
        combine();
    });
}

void LevelBinding::combine() {
    if (!level_ || !zone_) {
        return;
    }
    const std::pair<double, LoadZone> pair{*level_, *zone_};
    if (last_ && last_->first == pair.first && last_->second == pair.second) {
        return;
    }
    // Stored before the delivery, so that a callback that assigns either value again is compared
    // with this pair.
    last_ = pair;
    deliver_(pair.first, pair.second);
}

} // namespace sorv
