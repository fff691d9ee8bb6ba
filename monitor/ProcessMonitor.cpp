/*
 * Turns periodic samples of CPU, memory pressure and temperature into the published load level,
 * zones and process rows. Each tick samples first, then updates the CPU hold, memory pressure,
 * growing processes and temperature, and only then calls evaluate(), which reads that stored
 * state. Rows are composed last. Between ticks, a changed threshold runs evaluate() again on the
 * last smoothed CPU value, and a hang report selects rows again from the last candidates, so
 * neither takes a new CPU sample.
 */
#include "monitor/ProcessMonitor.h"

#include "monitor/PausePersistence.h"

#include <algorithm>
#include <cmath>

namespace sorv {

ProcessMonitor::ProcessMonitor(MonitorEnvironment environment)
    : env_(std::move(environment)), sampler_(*env_.processes),
      memoryThreshold_(restoredLimit(memoryThresholdKey), &objectChanged_), systemSampler_(*env_.host),
      visibilityThreshold_(restoredLimit(visibilityThresholdKey), &objectChanged_),
      cpuHistory_(CPUHistoryStore::load(env_.dataFolder, CPUHistoryStore::cpuHistoryName)),
      lastHistorySave_(env_.clock->monotonicNow()),
      systemHistory_(CPUHistoryStore::load(env_.dataFolder, CPUHistoryStore::systemHistoryName)),
      thermalSampler_(*env_.temperatureSensors), ownPID_(env_.ownPID),
      growthLogPath_(env_.dataFolder.empty() ? std::string() : GrowthLog::path(env_.dataFolder)),
      pauseWatchdog_(env_.dataFolder, env_.launcher) {
    coreCount_ = std::max(1, env_.host->activeCoreCount());
    totalMemory_ = std::max<double>(1, static_cast<double>(env_.host->physicalMemory()));
    if (env_.defaults && env_.processSignals) {
        pausePersistence::resumeLeftoverPaused(*env_.defaults, *env_.processes, *env_.processSignals,
                                               ownPID_);
    }
    if (env_.startsTimer) {
        start();
    }
    // Running start() again replaces the timer, so a change of power mode takes effect with its
    // own interval.
    if (env_.powerState) {
        powerSubscription_ = env_.powerState->onChange([this] { start(); });
    }
    if (env_.responsiveness) {
        // An application found hung between ticks is listed at once.
        env_.responsiveness->setOnHang([this] { reselectRows(); });
    }
}

// The hang callback captures this, so it is cleared before the members it uses are destroyed.
ProcessMonitor::~ProcessMonitor() {
    if (env_.responsiveness) {
        env_.responsiveness->setOnHang({});
    }
}

// A missing, zero or negative setting gives 80, and a stored 250 is capped to 100. The
// constructor's initialisers call this, so it may rely on env_ but not on members set up later.
double ProcessMonitor::restoredLimit(const char* key) const {
    const double stored = env_.defaults ? env_.defaults->doubleValue(key).value_or(0) : 0;
    // NaN fails the comparison and falls back too.
    return stored > 0 ? std::min(stored, 100.0) : 80.0;
}

void ProcessMonitor::start() {
    timer_.reset();
    const bool lowPower = env_.powerState && env_.powerState->isLowPowerMode();
    const int interval = lowPower ? 10'000 : 5'000;
    timer_ = std::make_unique<QTimer>();
    timer_->setTimerType(Qt::CoarseTimer);
    timer_->setInterval(interval);
    QObject::connect(timer_.get(), &QTimer::timeout, [this] { tick(); });
    timer_->start();
}

// A higher status level means less pressure: 30 gives 70, and an out-of-range 120 gives 0. Without
// a reading, tick() keeps the previous pressure.
std::optional<double> ProcessMonitor::sampleMemoryPressure() const {
    const auto level = env_.host->memoryStatusLevel();
    if (!level) {
        return std::nullopt;
    }
    return static_cast<double>(100 - std::clamp(*level, 0, 100));
}

// Without a CPU sample the whole tick is skipped, and everything published stays as it was.
void ProcessMonitor::tick() {
    const auto raw = systemSampler_.sampleBusyPercent();
    if (!raw) {
        return;
    }
    const double s = smoothed(*raw);
    updateHold(*raw, s);
    const auto samples = sampleProcessCandidates();
    if (const auto pressure = sampleMemoryPressure()) {
        memoryPressure_ = *pressure;
    }
    recordSystemHistory(systemHistory_, *raw, memoryPressure_(), env_.clock->wallNow());
    // Reads the pressure just stored, and must come before evaluate(), which looks at the growing
    // processes.
    updateGrowingMemory();
    updateTemperature();
    lastRealBusy_ = s;
    lastRealCandidates_ = samples;
    evaluate(s);
    double groupsTotal = 0;
    for (const auto& sample : samples) {
        groupsTotal += sample.percent;
    }
    // The share no listed group accounts for. Group figures can add up to more than the total, so
    // 40 busy with groups at 45 gives 0, not -5.
    systemPercent_ = std::max(0.0, *raw - groupsTotal);
    if (env_.responsiveness) {
        env_.responsiveness->refresh();
    }
    // The list searches again as it hears of the new rows, in the very moment the sweep listed.
    publishing_ = true;
    topProcesses_ = composeRows(selectRows(samples));
    // From here on searchResults() lists the running pids itself instead of using the sweep's.
    publishing_ = false;
}

// The first sample is taken as it is. Falling from 80 to a raw 20 over 5 s gives about 56.4, since
// 1 - exp(-0.5) is about 0.39. The result is never below raw.
double ProcessMonitor::smoothed(double raw) {
    const MonoTime now = env_.clock->monotonicNow();
    double result = raw;
    if (smoothedBusy_ && smoothedBusyDate_ && raw < *smoothedBusy_) {
        // A rise is taken at once; a fall decays with a time constant of 10 s.
        const double dt = std::max(0.0, secondsBetween(*smoothedBusyDate_, now));
        const double a = std::exp(-dt / 10.0);
        result = *smoothedBusy_ + (raw - *smoothedBusy_) * (1 - a);
    }
    smoothedBusy_ = result;
    smoothedBusyDate_ = now;
    return result;
}

// The raw value switches the hold on after two successive ticks at the limit or above, so a single
// spike does not. The smoothed value switches it off: with a limit of 80, a drop from 95 to a raw
// 70 after 5 s still smooths to about 85 and keeps it on.
void ProcessMonitor::updateHold(double raw, double smoothedBusy) {
    const double limit = visibilityThreshold_();
    if (raw >= limit) {
        ++cpuHold_.overTicks;
        if (cpuHold_.overTicks >= 2) {
            cpuHold_.active = true;
        }
    } else {
        cpuHold_.overTicks = 0;
    }
    if (smoothedBusy < limit) {
        cpuHold_.active = false;
    }
}

namespace {
// Maps the span from the limit to 100 onto 0 to 1: with a limit of 80, 90 gives 0.5. A limit of
// 100 leaves no span to divide by, so it counts as full. Callers pass only values at or above the
// limit.
double contribution(double value, double limit) {
    const double room = 100.0 - limit;
    return room <= 0 ? 1.0 : std::min((value - limit) / room, 1.0);
}
} // namespace

void ProcessMonitor::evaluate(double busy) {
    const double cpuLimit = visibilityThreshold_();
    const double pressure = memoryPressure_();
    const double ramLimit = memoryThreshold_();
    const auto temperature = hotTemperature_();

    busyPercent_ = busy;
    cpuZone_ = cpuHold_.active ? zoneFor(busy, cpuLimit) : LoadZone::quiet;

    std::vector<double> contributions;
    if (cpuHold_.active && busy >= cpuLimit) {
        contributions.push_back(contribution(busy, cpuLimit));
    }
    if (pressure >= ramLimit) {
        contributions.push_back(contribution(pressure, ramLimit));
    }
    if (temperature && *temperature >= 90) {
        contributions.push_back(std::min((*temperature - 90) / 10, 1.0));
    }
    if (contributions.empty() && growingMemory_.empty()) {
        zone_ = LoadZone::quiet;
        loadLevel_ = 0;
        return;
    }
    // The strongest cause sets the level; causes are not added up.
    double level = contributions.empty() ? 0 : *std::max_element(contributions.begin(), contributions.end());
    // Growing memory alone shows as orange, because its floor of 0.3 stays below the 0.75 needed
    // for red.
    if (!growingMemory_.empty() && level <= 0.3) {
        level = 0.3;
    }
    loadLevel_ = level;
    zone_ = level >= 0.75 ? LoadZone::red : LoadZone::orange;
}

void ProcessMonitor::updateTemperature() {
    thermalGate_.update(thermalSampler_.hottestDieCelsius(), 90);
    const std::optional<double> next = thermalGate_.isHot ? thermalGate_.smoothed : std::nullopt;
    if (next != hotTemperature_()) {
        hotTemperature_ = next;
    }
}

void ProcessMonitor::setMemoryThreshold(double value) {
    memoryThreshold_ = value;
    if (env_.defaults) {
        env_.defaults->setDouble(memoryThresholdKey, value);
    }
    evaluate(lastRealBusy_);
}

void ProcessMonitor::setVisibilityThreshold(double value) {
    visibilityThreshold_ = value;
    if (env_.defaults) {
        env_.defaults->setDouble(visibilityThresholdKey, value);
    }
    // A new limit acts at once instead of waiting for two ticks. The tick count is set to match,
    // so a hold left off needs two fresh ticks over the limit.
    cpuHold_.active = lastRealBusy_ >= value;
    cpuHold_.overTicks = cpuHold_.active ? 2 : 0;
    evaluate(lastRealBusy_);
}

// Leaves publishing_ unset, since this can run between ticks, when the last sweep's pids may be
// out of date.
void ProcessMonitor::reselectRows() {
    if (lastRealCandidates_.empty()) {
        return;
    }
    topProcesses_ = composeRows(selectRows(lastRealCandidates_));
}

namespace {
class NoEvents final : public EventSink {
public:
    void capture(const std::string&, const AnalyticsProperties&) override {}
};
} // namespace

void ProcessMonitor::updateGrowingMemory() {
    static NoEvents noEvents;
    EventSink& events = env_.events ? *env_.events : noEvents;
    const auto nameOf = [this](pid_t pid) {
        const auto* app = runningApplication(pid);
        return app != nullptr && !app->localizedName.empty() ? app->localizedName : sampler_.name(pid);
    };
    // The qualifier is needed because this method hides the free function of the same name.
    growingMemory_ = sorv::updateGrowingMemory(
        growthTracker_, reportedGrowth_,
        GrowthTickInput{lastFootprints_, [this](pid_t pid) { return readingStartTime(pid); }, pausedPIDs_(),
                        totalMemory_, memoryPressure_(), memoryThreshold_(), nameOf, events,
                        env_.isOwnerInstallation, growthLogPath_, env_.clock->monotonicNow(),
                        env_.clock->wallNow()});
}

} // namespace sorv
