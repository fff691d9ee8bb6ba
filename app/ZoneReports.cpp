/*
 * Turns a stream of load values into reports of zone changes. The RAM zone depends on both
 * pressure and threshold, so a change of either works it out again from the current values of
 * both.
 */
#include "app/ZoneReports.h"

namespace sorv {

// Remembers the zone even when it answers false, so call it once per value seen: zones A, A, B, A
// give false, false, true, true.
bool ZoneReports::Change::isReported(LoadZone zone) {
    const bool first = !last.has_value();
    const bool repeat = !first && *last == zone;
    last = zone;
    return !first && !repeat;
}

ZoneReports::ZoneReports(const ProcessMonitor& monitor, Report report)
    : monitor_(monitor), report_(std::move(report)) {
    cpu_ = monitor_.cpuZone().subscribe([this](const LoadZone& zone) {
        if (cpuZone_.isReported(zone)) {
            report_("cpu", std::string(zoneName(zone)));
        }
    });
    pressure_ = monitor_.memoryPressure().subscribe([this](const double&) { ramChanged(); });
    threshold_ = monitor_.memoryThreshold().onAssign([this](const double&) { ramChanged(); });
}

void ZoneReports::ramChanged() {
    const LoadZone zone = zoneFor(monitor_.memoryPressure()(), monitor_.memoryThreshold()());
    if (ramZone_.isReported(zone)) {
        report_("ram", std::string(zoneName(zone)));
    }
}

} // namespace sorv
