#pragma once

#include "monitor/ProcessMonitor.h"
#include "support/Observable.h"

#include <functional>
#include <optional>
#include <string>

namespace sorv {

// Reports each change of the CPU zone and of the RAM zone; the zones in force when it starts are not
// reported, nor repeats of the zone last seen.
class ZoneReports {
public:
    using Report = std::function<void(const std::string& metric, const std::string& zone)>;

    ZoneReports(const ProcessMonitor& monitor, Report report);

private:
    // The first zone seen and repeats of the last one are not reported.
    struct Change {
        std::optional<LoadZone> last;
        bool isReported(LoadZone zone);
    };

    void ramChanged();

    const ProcessMonitor& monitor_;
    Report report_;
    Change cpuZone_;
    Change ramZone_;
    Subscription cpu_;
    Subscription pressure_;
    Subscription threshold_;
};

} // namespace sorv
