#include "monitor/ProcessMonitor.h"

#include <algorithm>
#include <filesystem>
#include <unordered_map>

namespace sorv {

std::vector<ProcessMonitor::Candidate> ProcessMonitor::sampleProcessCandidates() {
    const MonoTime now = env_.clock->monotonicNow();
    const WallTime wallNow = env_.clock->wallNow();
    std::optional<double> elapsed;
    if (lastSampleDate_) {
        elapsed = secondsBetween(*lastSampleDate_, now);
    }
    lastSampleDate_ = now;
    const double dt = elapsed ? std::max(0.1, *elapsed) : 5.0;

    std::vector<Candidate> samples;
    std::vector<std::pair<pid_t, std::uint64_t>> footprints;
    std::map<pid_t, PreviousReading> fresh;
    for (const pid_t pid : sampler_.runningPIDs()) {
        if (pid == ownPID_) {
            continue;
        }
        const auto usage = sampler_.usage(pid);
        if (!usage) {
            continue;
        }
        fresh.emplace_hint(fresh.end(), pid, PreviousReading{usage->cpuTime, usage->startTime});
        footprints.emplace_back(pid, usage->footprint);
        const auto previous = previousProcessReadings_.find(pid);
        if (previous == previousProcessReadings_.end() || previous->second.startTime != usage->startTime) {
            continue;
        }
        const double percent =
            std::max(0.0, (usage->cpuTime - previous->second.cpuTime) / dt * 100.0 / coreCount_);
        samples.push_back({pid, percent});
    }
    previousProcessReadings_ = std::move(fresh);

    // A cached entry whose start time no longer matches belongs to an earlier process of that pid.
    const auto stale = [this](pid_t pid, std::uint64_t startTime) {
        const auto reading = previousProcessReadings_.find(pid);
        return reading == previousProcessReadings_.end() || reading->second.startTime != startTime;
    };
    std::erase_if(bundleKeyCache_,
                  [&](const auto& entry) { return stale(entry.first, entry.second.startTime); });
    std::erase_if(identityCache_,
                  [&](const auto& entry) { return stale(entry.first, entry.second.startTime); });

    auto grouped = groupByApp(samples, footprints);
    cpuHistory_.record(
        grouped, [this](pid_t pid) { return readingStartTime(pid); }, wallNow);
    saveHistoriesIfDue(cpuHistory_, systemHistory_, env_.dataFolder, lastHistorySave_, now);
    return grouped;
}

std::vector<ProcessMonitor::Candidate>
ProcessMonitor::groupByApp(const std::vector<Candidate>& samples,
                           const std::vector<std::pair<pid_t, std::uint64_t>>& footprints) {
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

    std::map<std::string, std::vector<std::pair<pid_t, std::uint64_t>>> byKey;
    for (const auto& [pid, footprint] : footprints) {
        std::string key = bundleKey(pid, previousProcessReadings_.at(pid).startTime);
        if (key.empty()) {
            key = "pid:" + std::to_string(pid);
        }
        byKey[key].emplace_back(pid, footprint);
    }

    std::map<pid_t, std::vector<pid_t>> members;
    std::map<pid_t, std::uint64_t> groupFootprints;
    std::unordered_map<pid_t, pid_t> leaderOf;
    leaderOf.reserve(footprints.size());
    for (const auto& [key, group] : byKey) {
        pid_t leader = std::min_element(group.begin(), group.end())->first;
        if (const auto app = runningApps.find(key); app != runningApps.end()) {
            const bool isMember = std::any_of(
                group.begin(), group.end(), [&](const auto& member) { return member.first == app->second; });
            if (isMember) {
                leader = app->second;
            }
        }
        auto& list = members[leader];
        std::uint64_t sum = 0;
        for (const auto& [pid, footprint] : group) {
            list.push_back(pid);
            sum += footprint;
            leaderOf[pid] = leader;
        }
        groupFootprints[leader] = sum;
    }

    std::map<pid_t, double> sums;
    for (const auto& sample : samples) {
        sums[leaderOf.at(sample.pid)] += sample.percent;
    }
    groupMembers_ = std::move(members);
    lastFootprints_ = std::move(groupFootprints);

    std::vector<Candidate> result;
    result.reserve(sums.size());
    for (const auto& [leader, percent] : sums) {
        result.push_back({leader, percent});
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
    if (const auto cached = bundleKeyCache_.find(pid);
        cached != bundleKeyCache_.end() && cached->second.startTime == startTime) {
        return cached->second.key;
    }
    std::string key;
    if (const auto path = sampler_.executablePath(pid)) {
        key = outermostBundle(*path);
    }
    // Linux applications have no bundle folder: their desktop entry stands for it.
    if (key.empty() && env_.applications) {
        key = env_.applications->applicationPathFor(pid).value_or("");
    }
    bundleKeyCache_[pid] = CachedKey{startTime, key};
    return key;
}

} // namespace sorv
