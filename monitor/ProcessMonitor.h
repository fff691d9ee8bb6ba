#pragma once

#include "monitor/CPUHistory.h"
#include "monitor/LoadZone.h"
#include "monitor/MemoryGrowth.h"
#include "monitor/MonitorEnvironment.h"
#include "monitor/PauseWatchdog.h"
#include "monitor/ProcessLoad.h"
#include "monitor/ProcessSampler.h"
#include "monitor/SystemLoadSampler.h"
#include "monitor/TemperatureGate.h"
#include "monitor/ThermalSampler.h"
#include "support/Observable.h"

#include <QTimer>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace sorv {

// Samples the machine on a timer and publishes the load, the zones and the rows to list.
// Lives on the main thread; every published property notifies on every assignment.
class ProcessMonitor {
public:
    using LoadZone = sorv::LoadZone;

    // One grouped sample of a sweep: a group leader and its group's CPU share.
    using Candidate = CPUHistoryTracker::Sample;

    struct PreviousReading {
        double cpuTime = 0;
        std::uint64_t startTime = 0;
    };

    // The CPU counts as over its limit only after two ticks in a row reached it.
    struct CPUAlertHold {
        std::int64_t overTicks = 0;
        bool active = false;
    };

    // Name, icon and owning application of a process, worked out once per process.
    struct RowIdentity {
        std::string name;
        std::optional<std::string> icon;
        std::optional<std::string> appURL;
        bool isApp = false;
    };

    static constexpr const char* memoryThresholdKey = "sorv.memoryThreshold";
    static constexpr const char* visibilityThresholdKey = "sorv.visibilityThreshold";

    explicit ProcessMonitor(MonitorEnvironment environment);
    ~ProcessMonitor();
    ProcessMonitor(const ProcessMonitor&) = delete;
    ProcessMonitor& operator=(const ProcessMonitor&) = delete;

    // Published properties.
    const Observable<LoadZone>& zone() const { return zone_; }
    const Observable<LoadZone>& cpuZone() const { return cpuZone_; }
    const Observable<double>& loadLevel() const { return loadLevel_; }
    const Observable<std::vector<ProcessLoad>>& topProcesses() const { return topProcesses_; }
    const Observable<double>& busyPercent() const { return busyPercent_; }
    const Observable<double>& systemPercent() const { return systemPercent_; }
    const Observable<double>& memoryPressure() const { return memoryPressure_; }
    const Observable<double>& memoryThreshold() const { return memoryThreshold_; }
    const Observable<double>& visibilityThreshold() const { return visibilityThreshold_; }
    const Observable<std::set<pid_t>>& pausedPIDs() const { return pausedPIDs_; }
    const Observable<std::optional<double>>& hotTemperature() const { return hotTemperature_; }
    // Hears of every assignment to any published property.
    const Signal<>& objectChanged() const { return objectChanged_; }

    // The two limits: each assignment persists the value and re-evaluates the zones.
    void setMemoryThreshold(double value);
    void setVisibilityThreshold(double value);

    LoadZone memoryZone() const { return zoneFor(memoryPressure_(), memoryThreshold_()); }

    // (Re)creates the sampling timer with the interval of the current power mode.
    void start();
    // One sampling step.
    void tick();
    // Lists rows again from the latest tick's candidates, so the list follows a moving limit.
    void reselectRows();

    // The shell watchdog that resumes paused applications should Sorv die; pause and kill spare it.
    std::optional<pid_t> pauseWatchdogPID() const { return pauseWatchdog_.processID(); }

    double coreCount() const { return coreCount_; }
    double totalMemory() const { return totalMemory_; }
    std::optional<double> sampleMemoryPressure() const;

    // Read by the row, search, action and history stages; as left by the latest sweep.
    const std::vector<Candidate>& lastRealCandidates() const { return lastRealCandidates_; }
    const std::map<pid_t, std::vector<pid_t>>& groupMembers() const { return groupMembers_; }
    const std::map<pid_t, std::uint64_t>& lastFootprints() const { return lastFootprints_; }
    const std::map<pid_t, PreviousReading>& previousProcessReadings() const {
        return previousProcessReadings_;
    }
    const CPUAlertHold& cpuHold() const { return cpuHold_; }
    const std::map<pid_t, MemoryGrowthTracker::Growth>& growingMemory() const { return growingMemory_; }
    const CPUHistoryTracker& cpuHistory() const { return cpuHistory_; }
    const CPUHistoryTracker& systemHistory() const { return systemHistory_; }
    int timerIntervalMs() const { return timer_ ? timer_->interval() : 0; }

    // The bundle or desktop entry path of a process's application; empty when it has none.
    std::string bundleKey(pid_t pid, std::uint64_t startTime);
    // The outermost ".app" folder on an executable path; empty when there is none.
    static std::string outermostBundle(const std::string& executablePath);

private:
    // What the sweep works out once per process life.
    struct CachedSweepIdentity {
        std::uint64_t startTime = 0;
        std::string key;
        bool isSystemWork = false;
    };
    struct CachedIdentity {
        std::uint64_t startTime = 0;
        RowIdentity identity;
    };

    double smoothed(double raw);
    void updateHold(double raw, double smoothedBusy);
    void evaluate(double busy);
    void updateTemperature();
    std::vector<Candidate> sampleProcessCandidates();
    // Groups the sweep's readings; `samples` are in pid order.
    std::vector<Candidate> groupByApp(const std::vector<Candidate>& samples);
    const CachedSweepIdentity& sweepIdentity(pid_t pid, std::uint64_t startTime);
    const std::string& cachedBundleKey(pid_t pid, std::uint64_t startTime) {
        return sweepIdentity(pid, startTime).key;
    }
    // System work is what Sorv never pauses or ends: it is in no group, row or search result, and its load
    // counts in the system share. The part of the rule that the pid alone decides: pids below 2, Sorv's own
    // and its shell watchdog's.
    bool isSystemWorkPID(pid_t pid, std::optional<pid_t> watchdog) const;
    // The part that holds for a process's life: a protected name, or a child of the shell watchdog.
    bool isSystemWorkForLife(pid_t pid, const std::string& name, std::optional<pid_t> watchdog) const;
    // The whole rule, from the latest sweep's identity of the pid when it has one.
    bool isSystemWork(pid_t pid) const;

    // Stages of the tick that the row, history and growth code fill in.
    std::vector<Candidate> selectRows(const std::vector<Candidate>& candidates);
    std::vector<ProcessLoad> composeRows(const std::vector<Candidate>& cpuRows);
    std::optional<std::uint64_t> readingStartTime(pid_t pid) const;
    void updateGrowingMemory();
    // Runs after every change of stoppedPIDs_.
    void persistStoppedProcesses();

    double restoredLimit(const char* key) const;

    MonitorEnvironment env_;
    ProcessSampler sampler_;
    Signal<> objectChanged_;

    Observable<LoadZone> zone_{LoadZone::quiet, &objectChanged_};
    Observable<LoadZone> cpuZone_{LoadZone::quiet, &objectChanged_};
    Observable<double> loadLevel_{0, &objectChanged_};
    Observable<std::vector<ProcessLoad>> topProcesses_{{}, &objectChanged_};
    Observable<double> busyPercent_{11, &objectChanged_};
    Observable<double> systemPercent_{0, &objectChanged_};
    Observable<double> memoryPressure_{11, &objectChanged_};
    Observable<double> memoryThreshold_;
    std::optional<MonoTime> lastSampleDate_;
    double lastRealBusy_ = 0;
    std::vector<Candidate> lastRealCandidates_;
    SystemLoadSampler systemSampler_;
    std::map<pid_t, CachedIdentity> identityCache_;
    // Every running process's name as the last search read it, made safe and folded, by start time: typing a
    // query reads and folds the names of new processes only.
    struct SearchName {
        std::uint64_t startTime = 0;
        std::string foldedName;
        bool isSystemWork = false;
    };
    std::unordered_map<pid_t, SearchName> searchNames_;
    const double paretoCover_ = 0.8;
    const double minDwell_ = 2.0;
    const double minRowShare_ = 1.0;
    std::map<pid_t, MonoTime> listedSince_;
    Observable<std::set<pid_t>> pausedPIDs_{{}, &objectChanged_};
    std::map<pid_t, std::vector<pid_t>> stoppedPIDs_;
    std::map<pid_t, std::uint64_t> stoppedStartTimes_;
    Observable<double> visibilityThreshold_;
    std::map<pid_t, PreviousReading> previousProcessReadings_;
    CPUAlertHold cpuHold_;
    MemoryGrowthTracker growthTracker_;
    CPUHistoryTracker cpuHistory_;
    MonoTime lastHistorySave_;
    CPUHistoryTracker systemHistory_;
    ThermalSampler thermalSampler_;
    TemperatureGate thermalGate_;
    Observable<std::optional<double>> hotTemperature_{std::nullopt, &objectChanged_};
    std::set<pid_t> reportedGrowth_;
    std::unique_ptr<QTimer> timer_;
    pid_t ownPID_;
    std::optional<double> smoothedBusy_;
    std::optional<MonoTime> smoothedBusyDate_;
    std::map<pid_t, CachedSweepIdentity> sweepIdentityCache_;

    // The sweep's working lists, kept from one sweep to the next so that a steady process table
    // costs no allocation per process.
    struct SweepReading {
        pid_t pid = 0;
        platform::ProcessUsage usage;
    };
    struct SweepGroup {
        pid_t leader = 0;
        std::size_t firstMember = 0; // in sweepMembers_
        std::size_t memberCount = 0;
        std::uint64_t footprint = 0;
        double percent = 0;
        bool sampled = false;
    };
    std::vector<SweepReading> sweepReadings_; // in pid order
    // The sweep's listing of every process, for a search made while its rows are published.
    std::vector<pid_t> sweptPIDs_;
    bool publishing_ = false;
    std::vector<std::pair<const std::string*, std::size_t>> sweepKeyed_; // key, reading
    std::vector<pid_t> sweepMembers_;                                    // each group's members in turn
    std::vector<SweepGroup> sweepGroups_;
    std::vector<std::size_t> sweepGroupOf_; // by reading
    std::map<pid_t, std::vector<pid_t>> groupMembers_;
    std::map<pid_t, std::uint64_t> lastFootprints_;
    std::map<pid_t, MemoryGrowthTracker::Growth> growingMemory_;
    std::string growthLogPath_;
    PauseWatchdog pauseWatchdog_;

    double coreCount_ = 1;
    double totalMemory_ = 1;
    Subscription powerSubscription_;

    // ---- Process control: pause, resume, kill and restart of an app group ----
public:
    // Stops every member of the row's group, once the shell watchdog's file lists them and a watchdog
    // runs to read it; reports and records the row as paused when at least one member stopped, then
    // runs one tick. When the watchdog cannot be told, nothing is stopped and the pause is refused.
    PauseOutcome pause(const ProcessLoad& row);
    // Continues the row's stopped members (the leader when none are recorded), then runs one tick.
    void resume(const ProcessLoad& row);
    // Ends the row's application instances at once and its other members once the instances are
    // gone (at most 2 s later).
    void kill(const ProcessLoad& row);
    // Kills the row, waits up to 5 s for its leader to vanish, then opens its application again.
    // Does nothing for a row without an application path.
    void restart(const ProcessLoad& row);
    // The running instances of the row's application, then the rest of its group.
    std::vector<pid_t> memberPIDs(const ProcessLoad& of) const;
    // True when none of the pids can be read any more; true for an empty list.
    bool isGone(const std::vector<pid_t>& pids) const;
    // Continues everything stopped and forgets all pause state; for quitting.
    void resumeAllPaused();

    // Leader to the members that were stopped, and member to its start time when stopped.
    const std::map<pid_t, std::vector<pid_t>>& stoppedPIDs() const { return stoppedPIDs_; }
    const std::map<pid_t, std::uint64_t>& stoppedStartTimes() const { return stoppedStartTimes_; }

private:
    // A process to end, with the start time it had when the kill began (none when unknown).
    struct KillTarget {
        pid_t pid = 0;
        std::optional<std::uint64_t> startTime;
    };
    struct HelperSweep;

    std::vector<pid_t> appInstancePIDs(pid_t ofBundleHelper) const;
    std::optional<std::uint64_t> expectedStart(pid_t of, const ProcessLoad& in) const;
    std::vector<pid_t> membersOf(pid_t leader) const;
    bool isSpared(pid_t pid) const;
    bool isProtected(pid_t pid) const;
    bool isSameProcess(pid_t pid, std::uint64_t startTime) const;
    bool sendSignal(pid_t pid, int signal) const;
    void forceQuit(const KillTarget& target) const;
    void sweepHelpers(std::shared_ptr<HelperSweep> sweep, int pass);
    // Context of the kill waits: destroyed with the monitor, which cancels them.
    std::unique_ptr<QObject> taskContext_ = std::make_unique<QObject>();
    // ---- end of process control ----

    // ---- Rows: identity, hang detection, search, selection and composition ----
public:
    // The bundle or desktop entry of the application that owns a process, directly or through one
    // of its first four ancestors.
    std::optional<std::string> owningAppURL(pid_t pid);
    // A theme icon name or file path, found the same way.
    std::optional<std::string> icon(pid_t pid);
    // The cached row identity of a process, worked out on first use.
    const RowIdentity& rowIdentity(pid_t pid);
    // The app groups whose processes' names contain the query, ignoring case and accents, busiest
    // first; at most `limit` rows.
    std::vector<ProcessLoad> searchResults(const std::string& query, int limit);

private:
    friend struct RowsTestAccess;

    std::vector<pid_t> hungAppPIDs() const;
    // The leader of the pid's group in the latest sweep; the pid itself outside any group.
    pid_t groupLeader(pid_t pid) const;
    std::vector<pid_t> selectMemoryRows() const;
    ProcessLoad realRow(pid_t pid, double percent, std::optional<std::uint64_t> memoryBytes,
                        bool checksResponsiveness, bool isNotResponding);
    std::vector<ProcessLoad> oneRowPerApp(const std::vector<ProcessLoad>& rows) const;
    std::vector<ProcessLoad> withTemperatureRow(std::vector<ProcessLoad> rows) const;

    const platform::RunningApplication* runningApplication(pid_t pid) const;
    // The nearest ancestor of pid, within a few levels, that is a running application `accepts`.
    const platform::RunningApplication*
    ancestorApplication(pid_t pid,
                        const std::function<bool(const platform::RunningApplication&)>& accepts) const;
    std::optional<std::string> enclosingApplication(pid_t pid);
    std::uint64_t knownStartTime(pid_t pid) const;
    std::optional<MemoryGrowthTracker::Growth> growthFor(pid_t pid) const;

    // The desktop's running applications as the latest sweep read them.
    std::vector<platform::RunningApplication> runningApps_;
    // ---- end of rows ----

    // ---- Histories ----
public:
    // The keys of the system history's tracks, one per metric.
    static constexpr pid_t systemKey(LoadMetric metric) { return CPUHistoryTracker::systemKey(metric); }
    // The CPU series of the process that the row's pid names now (by its latest reading, not the
    // row's own start time); nothing once the pid belongs to another process.
    std::optional<CPUHistoryTracker::Series> cpuSeries(const ProcessLoad& row) const {
        return cpuHistory_.series(row.id, readingStartTime(row.id), env_.clock->wallNow());
    }
    // ---- end of histories ----
};

} // namespace sorv
