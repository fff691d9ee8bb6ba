#include "app/ZoneReports.h"

namespace sorv {

ZoneReports::ZoneReports(const ProcessMonitor& monitor, Report report)
    : monitor_(monitor), report_(std::move(report)) {
    cpu_ = monitor_.cpuZone().subscribe([this](const LoadZone& zone) {
        const bool first = !cpuZone_.has_value();
        if (!first && *cpuZone_ == zone) {
            return;
        }
        cpuZone_ = zone;
        if (!first) {
            report_("cpu", std::string(zoneName(zone)));
        }
    });
    pressure_ = monitor_.memoryPressure().subscribe([this](const double&) { ramChanged(); });
    threshold_ = monitor_.memoryThreshold().onAssign([this](const double&) { ramChanged(); });
}

void ZoneReports::ramChanged() {
    const LoadZone zone = zoneFor(monitor_.memoryPressure()(), monitor_.memoryThreshold()());
    const bool first = !ramZone_.has_value();
    if (!first && *ramZone_ == zone) {
        return;
    }
    ramZone_ = zone;
    if (!first) {
        report_("ram", std::string(zoneName(zone)));
    }
}

} // namespace sorv
