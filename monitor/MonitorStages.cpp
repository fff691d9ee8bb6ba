/*
 * Two steps of the monitor that gather its state and environment and hand them to free functions:
 * one judges memory growth and stores the flags, the other records the stopped processes.
 */
#include "monitor/ProcessMonitor.h"

#include "monitor/PausePersistence.h"

namespace sorv {

namespace {
class NoEvents final : public EventSink {
public:
    void capture(const std::string&, const AnalyticsProperties&) override {}
};
} // namespace

void ProcessMonitor::updateGrowingMemory() {
    // The growth step takes its sink by reference, so a missing one needs an object that swallows
    // events.
    static NoEvents noEvents;
    EventSink& events = env_.events ? *env_.events : noEvents;
    // The localized name of the running application with this pid wins; without one, or when it is
    // empty, the sampler's name is used.
    const auto nameOf = [this](pid_t pid) {
        if (env_.applications) {
            for (const auto& app : env_.applications->runningApplications()) {
                if (app.pid == pid && !app.localizedName.empty()) {
                    return app.localizedName;
                }
            }
        }
        return sampler_.name(pid);
    };
    growingMemory_ = sorv::updateGrowingMemory(
        growthTracker_, reportedGrowth_,
        GrowthTickInput{lastFootprints_, [this](pid_t pid) { return readingStartTime(pid); }, pausedPIDs_(),
                        totalMemory_, memoryPressure_(), memoryThreshold_(), nameOf, events,
                        env_.isOwnerInstallation, growthLogPath_, env_.clock->monotonicNow(),
                        env_.clock->wallNow()});
}

void ProcessMonitor::persistStoppedProcesses() {
    if (env_.defaults) {
        pausePersistence::persistStopped(stoppedPIDs_, *env_.processes, *env_.defaults, pauseWatchdog_);
    }
}

} // namespace sorv
