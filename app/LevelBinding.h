#pragma once

#include "monitor/LoadZone.h"
#include "support/Observable.h"

#include <functional>
#include <optional>
#include <utility>

namespace sorv {

// Hands on the latest (level, zone) whenever either is assigned, once both have a value, leaving out a
// pair equal to the one before; a level that is not a number never equals.
class LevelBinding {
public:
    using Deliver = std::function<void(double level, LoadZone zone)>;

    LevelBinding(const Observable<double>& level, const Observable<LoadZone>& zone, Deliver deliver);

private:
    void combine();

    Deliver deliver_;
    std::optional<double> level_;
    std::optional<LoadZone> zone_;
    std::optional<std::pair<double, LoadZone>> last_;
    Subscription levelSubscription_;
    Subscription zoneSubscription_;
};

} // namespace sorv
