#include "monitor/ProcessMonitor.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <numeric>

namespace sorv {

namespace {

// The group of a reading that joins none.
constexpr std::size_t noGroup = std::numeric_limits<std::size_t>::max();

// Drops the entries of a cache by pid whose start time is not the one of the pid's latest reading: they
// belong to an earlier process of that pid, or to one that has ended. One pass over both, in pid order.
template <class Cache>
void dropStale(Cache& cache, const std::map<pid_t, ProcessMonitor::PreviousReading>& readings) {
    auto reading = readings.begin();
    for (auto entry = cache.begin(); entry != cache.end();) {
        while (reading != readings.end() && reading->first < entry->first) {
            ++reading;
        }
        const bool current = reading != readings.end() && reading->first == entry->first &&
                             reading->second.startTime == entry->second.startTime;
        entry = current ? std::next(entry) : cache.erase(entry);
    }
}

// Makes `map` hold exactly the given keys, in ascending order, each with the value `assign` sets. Entries
// whose key stays are updated in place, so that a steady set of keys costs no allocation.
template <class Map, class Keys, class KeyOf, class Assign>
void assignInPlace(Map& map, const Keys& keys, KeyOf&& keyOf, Assign&& assign) {
    auto entry = map.begin();
    for (const auto& item : keys) {
        const auto key = keyOf(item);
        while (entry != map.end() && entry->first < key) {
            entry = map.erase(entry);
        }
        if (entry == map.end() || entry->first != key) {
            entry = map.emplace_hint(entry, std::piecewise_construct, std::forward_as_tuple(key),
                                     std::forward_as_tuple());
        }
        assign(entry->second, item);
        ++entry;
    }
    map.erase(entry, map.end());
}

} // namespace

std::vector<ProcessMonitor::Candidate> ProcessMonitor::sampleProcessCandidates() {
    const MonoTime now = env_.clock->monotonicNow();
    const WallTime wallNow = env_.clock->wallNow();
    std::optional<double> elapsed;
    if (lastSampleDate_) {
        elapsed = secondsBetween(*lastSampleDate_, now);
    }
    lastSampleDate_ = now;
    const double dt = elapsed ? std::max(0.1, *elapsed) : 5.0;

    sweepReadings_.clear();
    sweptPIDs_ = sampler_.runningPIDs();
    for (const pid_t pid : sweptPIDs_) {
        if (pid == ownPID_) {
            continue;
        }
        if (const auto usage = sampler_.usage(pid)) {
            sweepReadings_.push_back({pid, *usage});
        }
    }
    // Procfs lists in pid order already; in that order each reading meets its previous one in one pass.
    const auto byPID = [](const SweepReading& a, const SweepReading& b) { return a.pid < b.pid; };
    if (!std::is_sorted(sweepReadings_.begin(), sweepReadings_.end(), byPID)) {
        std::sort(sweepReadings_.begin(), sweepReadings_.end(), byPID);
    }

    std::vector<Candidate> samples;
    auto previous = previousProcessReadings_.begin();
    for (const auto& [pid, usage] : sweepReadings_) {
        while (previous != previousProcessReadings_.end() && previous->first < pid) {
            previous = previousProcessReadings_.erase(previous);
        }
        if (previous == previousProcessReadings_.end() || previous->first != pid) {
            previous = previousProcessReadings_.emplace_hint(previous, pid, PreviousReading{});
        } else if (previous->second.startTime == usage.startTime) {
            const double percent =
                std::max(0.0, (usage.cpuTime - previous->second.cpuTime) / dt * 100.0 / coreCount_);
            samples.push_back({pid, percent});
        }
        previous->second = PreviousReading{usage.cpuTime, usage.startTime};
        ++previous;
    }
    previousProcessReadings_.erase(previous, previousProcessReadings_.end());

    dropStale(sweepIdentityCache_, previousProcessReadings_);
    dropStale(identityCache_, previousProcessReadings_);

    auto grouped = groupByApp(samples);
    // The readings of this sweep, contiguous and in pid order, answer faster than the map of them.
    const auto sweptStartTime = [this](pid_t pid) -> std::optional<std::uint64_t> {
        const auto reading = std::lower_bound(sweepReadings_.begin(), sweepReadings_.end(), pid,
                                              [](const SweepReading& r, pid_t key) { return r.pid < key; });
        return reading != sweepReadings_.end() && reading->pid == pid
                   ? std::optional(reading->usage.startTime)
                   : std::nullopt;
    };
    cpuHistory_.record(grouped, sweptStartTime, wallNow);
    saveHistoriesIfDue(cpuHistory_, systemHistory_, env_.dataFolder, lastHistorySave_, now);
    return grouped;
}

std::vector<ProcessMonitor::Candidate> ProcessMonitor::groupByApp(const std::vector<Candidate>& samples) {
    std::map<std::string, pid_t> runningApps;
    runningApps_.clear();
    if (env_.applications) {
        runningApps_ = env_.applications->runningApplications();
        for (const auto& app : runningApps_) {
            if (app.bundlePath) {
                runningApps.emplace(std::filesystem::path(*app.bundlePath).lexically_normal().string(),
                                    app.pid);
            }
        }
    }

    // System work joins no group, so its load is left to the system share. A process without a bundle key
    // is a group of its own; the others are grouped by key, each group's members in pid order.
    sweepGroups_.clear();
    sweepMembers_.clear();
    sweepKeyed_.clear();
    sweepGroupOf_.assign(sweepReadings_.size(), noGroup);
    const std::optional<pid_t> watchdog = pauseWatchdog_.processID();
    for (std::size_t i = 0; i < sweepReadings_.size(); ++i) {
        const auto& [pid, usage] = sweepReadings_[i];
        if (isSystemWorkPID(pid, watchdog)) {
            continue;
        }
        const CachedSweepIdentity& identity = sweepIdentity(pid, usage.startTime);
        if (identity.isSystemWork) {
            continue;
        }
        const std::string& key = identity.key;
        if (!key.empty()) {
            sweepKeyed_.emplace_back(&key, i);
            continue;
        }
        sweepGroupOf_[i] = sweepGroups_.size();
        sweepGroups_.push_back({pid, sweepMembers_.size(), 1, usage.footprint, 0, false});
        sweepMembers_.push_back(pid);
    }
    std::sort(sweepKeyed_.begin(), sweepKeyed_.end(), [](const auto& a, const auto& b) {
        const int order = a.first->compare(*b.first);
        return order != 0 ? order < 0 : a.second < b.second;
    });
    for (std::size_t begin = 0; begin < sweepKeyed_.size();) {
        const std::string& key = *sweepKeyed_[begin].first;
        std::size_t end = begin + 1;
        while (end < sweepKeyed_.size() && *sweepKeyed_[end].first == key) {
            ++end;
        }
        SweepGroup group{
            sweepReadings_[sweepKeyed_[begin].second].pid, sweepMembers_.size(), end - begin, 0, 0, false};
        const auto app = runningApps.find(key);
        for (std::size_t k = begin; k < end; ++k) {
            const std::size_t reading = sweepKeyed_[k].second;
            const pid_t pid = sweepReadings_[reading].pid;
            if (app != runningApps.end() && pid == app->second) {
                group.leader = pid;
            }
            group.footprint += sweepReadings_[reading].usage.footprint;
            sweepGroupOf_[reading] = sweepGroups_.size();
            sweepMembers_.push_back(pid);
        }
        sweepGroups_.push_back(group);
        begin = end;
    }

    // Samples are in pid order, as the readings are: each meets its reading in one pass.
    std::size_t reading = 0;
    for (const auto& sample : samples) {
        while (sweepReadings_[reading].pid < sample.pid) {
            ++reading;
        }
        if (sweepGroupOf_[reading] == noGroup) {
            continue;
        }
        SweepGroup& group = sweepGroups_[sweepGroupOf_[reading]];
        group.percent += sample.percent;
        group.sampled = true;
    }

    std::sort(sweepGroups_.begin(), sweepGroups_.end(),
              [](const SweepGroup& a, const SweepGroup& b) { return a.leader < b.leader; });
    const auto leaderOf = [](const SweepGroup& group) { return group.leader; };
    assignInPlace(
        groupMembers_, sweepGroups_, leaderOf, [this](std::vector<pid_t>& members, const SweepGroup& group) {
            const auto first = sweepMembers_.begin() + static_cast<std::ptrdiff_t>(group.firstMember);
            members.assign(first, first + static_cast<std::ptrdiff_t>(group.memberCount));
        });
    assignInPlace(lastFootprints_, sweepGroups_, leaderOf,
                  [](std::uint64_t& footprint, const SweepGroup& group) { footprint = group.footprint; });

    std::vector<Candidate> result;
    for (const SweepGroup& group : sweepGroups_) {
        if (group.sampled) {
            result.push_back({group.leader, group.percent});
        }
    }
    return result;
}

std::optional<std::uint64_t> ProcessMonitor::readingStartTime(pid_t pid) const {
    const auto reading = previousProcessReadings_.find(pid);
    return reading == previousProcessReadings_.end() ? std::nullopt
                                                     : std::optional(reading->second.startTime);
}

std::string ProcessMonitor::outermostBundle(const std::string& executablePath) {
    std::size_t begin = 0;
    while (begin <= executablePath.size()) {
        std::size_t end = executablePath.find('/', begin);
        if (end == std::string::npos) {
            end = executablePath.size();
        }
        const std::string_view piece(executablePath.data() + begin, end - begin);
        if (piece.ends_with(".app")) {
            return std::filesystem::path(executablePath.substr(0, end)).lexically_normal().string();
        }
        begin = end + 1;
    }
    return {};
}

std::string ProcessMonitor::bundleKey(pid_t pid, std::uint64_t startTime) {
    return cachedBundleKey(pid, startTime);
}

const ProcessMonitor::CachedSweepIdentity& ProcessMonitor::sweepIdentity(pid_t pid, std::uint64_t startTime) {
    if (const auto cached = sweepIdentityCache_.find(pid);
        cached != sweepIdentityCache_.end() && cached->second.startTime == startTime) {
        return cached->second;
    }
    std::string key;
    if (const auto path = sampler_.executablePath(pid)) {
        key = outermostBundle(*path);
    }
    // Linux applications have no bundle folder: their desktop entry stands for it.
    if (key.empty() && env_.applications) {
        key = env_.applications->applicationPathFor(pid).value_or("");
    }
    const bool isSystemWork = isSystemWorkForLife(pid, sampler_.name(pid), pauseWatchdog_.processID());
    auto& entry = sweepIdentityCache_[pid];
    entry = CachedSweepIdentity{startTime, std::move(key), isSystemWork};
    return entry;
}

bool ProcessMonitor::isSystemWorkPID(pid_t pid, std::optional<pid_t> watchdog) const {
    return pid < 2 || pid == ownPID_ || (watchdog && pid == *watchdog);
}

bool ProcessMonitor::isSystemWorkForLife(pid_t pid, const std::string& name,
                                         std::optional<pid_t> watchdog) const {
    if (env_.protectedProcesses && env_.protectedProcesses->isProtected(name)) {
        return true;
    }
    // The watchdog's children are the `sleep`s it starts: children of it from their start.
    return watchdog && sampler_.parentPID(pid) == *watchdog;
}

bool ProcessMonitor::isSystemWork(pid_t pid) const {
    const std::optional<pid_t> watchdog = pauseWatchdog_.processID();
    if (isSystemWorkPID(pid, watchdog)) {
        return true;
    }
    const auto cached = sweepIdentityCache_.find(pid);
    const auto startTime = readingStartTime(pid);
    if (cached != sweepIdentityCache_.end() && startTime && cached->second.startTime == *startTime) {
        return cached->second.isSystemWork;
    }
    // A process the latest sweep did not read: another user's, or one started since.
    return isSystemWorkForLife(pid, sampler_.name(pid), watchdog);
}

} // namespace sorv
