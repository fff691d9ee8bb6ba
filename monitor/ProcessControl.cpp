#include "monitor/ProcessMonitor.h"

#include "monitor/PausePersistence.h"

#include <signal.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>

namespace sorv {

namespace {

constexpr int helperPasses = 20;
constexpr int relaunchPasses = 50;
constexpr int passMilliseconds = 100;

std::string standardized(const std::string& path) {
    return std::filesystem::path(path).lexically_normal().string();
}

bool contains(const std::vector<pid_t>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), pid) != pids.end();
}

// Does not hold the monitor: it only needs the leader's pid and the application's path.
void relaunchWhenGone(std::shared_ptr<platform::ProcessSignals> processSignals,
                      std::shared_ptr<platform::Applications> applications, pid_t leader, std::string path,
                      int pass) {
    if (pass < relaunchPasses && processSignals && processSignals->send(leader, 0)) {
        QTimer::singleShot(passMilliseconds,
                           [=] { relaunchWhenGone(processSignals, applications, leader, path, pass + 1); });
        return;
    }
    if (applications) {
        // A failed open ends the relaunch without a word.
        applications->open(path);
    }
}

} // namespace

struct ProcessMonitor::HelperSweep {
    std::vector<pid_t> instances;
    std::vector<KillTarget> helpers;
};

std::vector<pid_t> ProcessMonitor::membersOf(pid_t leader) const {
    const auto group = groupMembers_.find(leader);
    return group == groupMembers_.end() ? std::vector<pid_t>{leader} : group->second;
}

std::optional<std::uint64_t> ProcessMonitor::expectedStart(pid_t of, const ProcessLoad& in) const {
    if (of == in.id && in.startTime) {
        return in.startTime;
    }
    if (const auto reading = previousProcessReadings_.find(of); reading != previousProcessReadings_.end()) {
        return reading->second.startTime;
    }
    return std::nullopt;
}

bool ProcessMonitor::isSpared(pid_t pid) const {
    if (pid < 2 || pid == ownPID_) {
        return true;
    }
    // The shell watchdog is the safety net of every paused application; its children are its `sleep`s.
    const std::optional<pid_t> watchdog = pauseWatchdog_.processID();
    return watchdog && (pid == *watchdog || sampler_.parentPID(pid) == *watchdog);
}

bool ProcessMonitor::isProtected(pid_t pid) const {
    return env_.protectedProcesses && env_.protectedProcesses->isProtected(sampler_.name(pid));
}

bool ProcessMonitor::isSameProcess(pid_t pid, std::uint64_t startTime) const {
    const auto usage = sampler_.usage(pid);
    return usage && usage->startTime == startTime;
}

bool ProcessMonitor::sendSignal(pid_t pid, int signal) const {
    return env_.processSignals && env_.processSignals->send(pid, signal);
}

PauseOutcome ProcessMonitor::pause(const ProcessLoad& row) {
    struct Target {
        pid_t pid;
        std::optional<std::uint64_t> expected;
    };
    std::vector<Target> targets;
    for (const pid_t member : membersOf(row.id)) {
        const auto expected = expectedStart(member, row);
        if (isSpared(member) || isProtected(member) || (expected && !isSameProcess(member, *expected))) {
            continue;
        }
        targets.push_back({member, expected});
    }
    if (targets.empty()) {
        return PauseOutcome::nothingStopped;
    }
    // The watchdog learns of a process before it is stopped: a Sorv that died in between, or that never
    // could tell the watchdog, would leave it stopped with nobody to continue it.
    std::vector<pid_t> watched = pausePersistence::stoppedMembers(stoppedPIDs_);
    for (const Target& target : targets) {
        watched.push_back(target.pid);
    }
    if (!pauseWatchdog_.sync(watched)) {
        return PauseOutcome::refused;
    }
    std::vector<pid_t> stopped;
    for (const Target& target : targets) {
        // Checked again at the signal, since a pid may have changed hands during the write.
        if (target.expected && !isSameProcess(target.pid, *target.expected)) {
            continue;
        }
        if (sendSignal(target.pid, SIGSTOP)) {
            if (target.expected) {
                stoppedStartTimes_[target.pid] = *target.expected;
            }
            stopped.push_back(target.pid);
        }
    }
    if (stopped.empty()) {
        // The file lists only what is stopped again; a watchdog started for this pause ends.
        pauseWatchdog_.sync(pausePersistence::stoppedMembers(stoppedPIDs_));
        return PauseOutcome::nothingStopped;
    }
    if (env_.processEvents) {
        env_.processEvents->processPaused(row);
    }
    auto paused = pausedPIDs_();
    paused.insert(row.id);
    pausedPIDs_ = std::move(paused);
    stoppedPIDs_[row.id] = std::move(stopped);
    persistStoppedProcesses();
    tick();
    return PauseOutcome::paused;
}

void ProcessMonitor::resume(const ProcessLoad& row) {
    if (env_.processEvents) {
        env_.processEvents->processResumed(row);
    }
    auto paused = pausedPIDs_();
    paused.erase(row.id);
    pausedPIDs_ = std::move(paused);

    std::vector<pid_t> stopped{row.id};
    if (const auto entry = stoppedPIDs_.find(row.id); entry != stoppedPIDs_.end()) {
        stopped = std::move(entry->second);
        stoppedPIDs_.erase(entry);
    }
    persistStoppedProcesses();

    for (const pid_t pid : stopped) {
        std::optional<std::uint64_t> recorded;
        if (const auto entry = stoppedStartTimes_.find(pid); entry != stoppedStartTimes_.end()) {
            recorded = entry->second;
            stoppedStartTimes_.erase(entry);
        }
        if (isSpared(pid) || (recorded && !isSameProcess(pid, *recorded))) {
            continue;
        }
        sendSignal(pid, SIGCONT);
    }
    tick();
}

void ProcessMonitor::forceQuit(const KillTarget& target) const {
    if (isSpared(target.pid) || isProtected(target.pid)) {
        return;
    }
    if (target.startTime && !isSameProcess(target.pid, *target.startTime)) {
        return;
    }
    // Force-terminating a running application is SIGKILL here too.
    sendSignal(target.pid, SIGKILL);
}

void ProcessMonitor::kill(const ProcessLoad& row) {
    if (env_.processEvents) {
        env_.processEvents->processKilled(row);
    }
    auto paused = pausedPIDs_();
    paused.erase(row.id);
    pausedPIDs_ = std::move(paused);
    stoppedPIDs_.erase(row.id);
    persistStoppedProcesses();

    const auto instances = appInstancePIDs(row.id);
    const auto members = membersOf(row.id);
    if (instances.empty()) {
        for (const pid_t member : members) {
            forceQuit({member, expectedStart(member, row)});
        }
        return;
    }
    for (const pid_t instance : instances) {
        forceQuit({instance, expectedStart(instance, row)});
    }
    // The helpers' start times are taken now, not after the wait: a helper that exits meanwhile may
    // hand its pid to an unrelated process, which a later sweep would read as that pid's start time.
    auto sweep = std::make_shared<HelperSweep>();
    sweep->instances = instances;
    for (const pid_t member : members) {
        if (contains(instances, member)) {
            continue;
        }
        auto startTime = expectedStart(member, row);
        if (!startTime) {
            if (const auto usage = sampler_.usage(member)) {
                startTime = usage->startTime;
            }
        }
        sweep->helpers.push_back({member, startTime});
    }
    QTimer::singleShot(0, taskContext_.get(), [this, sweep] { sweepHelpers(sweep, 0); });
}

void ProcessMonitor::sweepHelpers(std::shared_ptr<HelperSweep> sweep, int pass) {
    if (pass < helperPasses && !isGone(sweep->instances)) {
        QTimer::singleShot(passMilliseconds, taskContext_.get(),
                           [this, sweep, pass] { sweepHelpers(sweep, pass + 1); });
        return;
    }
    for (const auto& helper : sweep->helpers) {
        // A helper whose identity was unknown when the kill began cannot be told from a newcomer.
        if (helper.startTime) {
            forceQuit(helper);
        }
    }
}

void ProcessMonitor::restart(const ProcessLoad& row) {
    if (!row.appURL) {
        return;
    }
    if (env_.processEvents) {
        env_.processEvents->processRestarted(row);
    }
    kill(row);
    const auto processSignals = env_.processSignals;
    const auto applications = env_.applications;
    const pid_t leader = row.id;
    const std::string path = *row.appURL;
    QTimer::singleShot(0, [=] { relaunchWhenGone(processSignals, applications, leader, path, 0); });
}

std::vector<pid_t> ProcessMonitor::appInstancePIDs(pid_t ofBundleHelper) const {
    if (!env_.applications) {
        return {};
    }
    const auto executable = sampler_.executablePath(ofBundleHelper);
    if (!executable) {
        return {};
    }
    std::string bundle = outermostBundle(*executable);
    // Linux applications have no bundle folder: their desktop entry stands for it.
    if (bundle.empty()) {
        if (const auto entry = env_.applications->applicationPathFor(ofBundleHelper)) {
            bundle = standardized(*entry);
        }
    }
    if (bundle.empty()) {
        return {};
    }
    std::vector<pid_t> instances;
    for (const auto& application : env_.applications->runningApplications()) {
        // System work is no member of any row, though the desktop may count it among an application's.
        if (application.bundlePath && standardized(*application.bundlePath) == bundle &&
            !isSystemWork(application.pid)) {
            instances.push_back(application.pid);
        }
    }
    return instances;
}

std::vector<pid_t> ProcessMonitor::memberPIDs(const ProcessLoad& of) const {
    auto pids = appInstancePIDs(of.id);
    for (const pid_t member : membersOf(of.id)) {
        if (!contains(pids, member)) {
            pids.push_back(member);
        }
    }
    return pids;
}

bool ProcessMonitor::isGone(const std::vector<pid_t>& pids) const {
    return std::none_of(pids.begin(), pids.end(),
                        [this](pid_t pid) { return sampler_.usage(pid).has_value(); });
}

void ProcessMonitor::resumeAllPaused() {
    for (const auto& [leader, members] : stoppedPIDs_) {
        for (const pid_t pid : members) {
            if (isSpared(pid)) {
                continue;
            }
            const auto recorded = stoppedStartTimes_.find(pid);
            if (recorded != stoppedStartTimes_.end() && !isSameProcess(pid, recorded->second)) {
                continue;
            }
            sendSignal(pid, SIGCONT);
        }
    }
    stoppedStartTimes_.clear();
    stoppedPIDs_.clear();
    persistStoppedProcesses();
    pausedPIDs_ = std::set<pid_t>{};
}

void ProcessMonitor::persistStoppedProcesses() {
    if (env_.defaults) {
        pausePersistence::persistStopped(stoppedPIDs_, *env_.processes, *env_.defaults, pauseWatchdog_);
    } else {
        // Without settings the watchdog still follows what is stopped: a pause relies on it.
        pauseWatchdog_.sync(pausePersistence::stoppedMembers(stoppedPIDs_));
    }
}

} // namespace sorv
