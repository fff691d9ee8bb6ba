/*
 * Chooses which groups are worth listing, for CPU load in selectRows and for memory in
 * selectMemoryRows. selectRows first drops paused groups that are gone and resumes what they left
 * stopped, then returns the paused candidates followed by the CPU selection. It keeps the entry
 * times in listedSince_ from call to call, so that rows do not flicker in and out.
 * selectMemoryRows changes no state and leaves paused groups out.
 */
#include "monitor/ProcessMonitor.h"

#include <algorithm>
#include <csignal>
#include <unordered_set>

namespace sorv {

namespace {

// The CPU selection and the memory selection each list at most this many groups.
constexpr std::size_t rowCap = 5;

} // namespace

std::vector<ProcessMonitor::Candidate> ProcessMonitor::selectRows(const std::vector<Candidate>& candidates) {
    // Paused applications whose processes have all exited are forgotten.
    std::unordered_set<pid_t> candidatePIDs;
    for (const auto& candidate : candidates) {
        candidatePIDs.insert(candidate.pid);
    }
    std::set<pid_t> paused;
    // A leader missing from the candidates is kept while the sampler still reports usage for it.
    // Ids of zero or below name no single process and are kept without a check.
    for (const pid_t leader : pausedPIDs_()) {
        if (leader <= 0 || candidatePIDs.contains(leader) || sampler_.usage(leader)) {
            paused.insert(leader);
        }
    }
    pausedPIDs_ = paused;

    const bool forgetsStopped = std::any_of(stoppedPIDs_.begin(), stoppedPIDs_.end(), [&](const auto& entry) {
        return entry.first > 0 && !paused.contains(entry.first);
    });
    if (forgetsStopped) {
        // A process stopped again under a group that is still paused stays stopped.
        std::unordered_set<pid_t> stillStopped;
        // Collected before any signal goes out, because a process may appear under both a dropped
        // leader and one still paused.
        for (const auto& [leader, members] : stoppedPIDs_) {
            if (paused.contains(leader)) {
                stillStopped.insert(members.begin(), members.end());
            }
        }
        std::map<pid_t, std::vector<pid_t>> kept;
        for (auto& [leader, members] : stoppedPIDs_) {
            if (paused.contains(leader)) {
                kept.emplace(leader, std::move(members));
                continue;
            }
            // Members of a dropped entry may still be stopped; forgotten here, nothing would ever
            // resume them, so they are resumed now.
            for (const pid_t member : members) {
                if (stillStopped.contains(member)) {
                    continue;
                }
                // The pid may have been reused since the stop, so a recorded start time must match
                // before SIGCONT is sent. Without a record the process is taken to be the same.
                const auto recorded = stoppedStartTimes_.find(member);
                const bool sameProcess =
                    recorded == stoppedStartTimes_.end() || isSameProcess(member, recorded->second);
                if (!isSpared(member) && sameProcess) {
                    sendSignal(member, SIGCONT);
                }
                stoppedStartTimes_.erase(member);
            }
        }
        stoppedPIDs_ = std::move(kept);
        // Runs after the map is replaced, so that the dropped entries are already gone.
        persistStoppedProcesses();
    }

    std::vector<Candidate> selected;
    std::vector<Candidate> active;
    for (const auto& candidate : candidates) {
        (paused.contains(candidate.pid) ? selected : active).push_back(candidate);
    }

    const double limit = visibilityThreshold_();
    const double busy = busyPercent_();
    // Clearing the entry times ends every dwell, so a row listed later starts a new one.
    if (busy < limit || !cpuHold_.active) {
        listedSince_.clear();
        return selected;
    }

    const MonoTime now = env_.clock->monotonicNow();
    std::vector<Candidate> ranked;
    std::copy_if(active.begin(), active.end(), std::back_inserter(ranked),
                 [this](const Candidate& c) { return c.percent >= minRowShare_; });
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const Candidate& a, const Candidate& b) { return a.percent > b.percent; });
    if (ranked.empty()) {
        listedSince_.clear();
        return selected;
    }

    // The shortest leading run that brings the unexplained load under the limit, plus the rows
    // that entered the list too recently to leave it yet.
    double total = 0;
    for (const auto& candidate : ranked) {
        total += candidate.percent;
    }
    // The candidates can add up to more than the measured busy share; the larger figure is the one
    // to explain.
    double remaining = std::max(busy, total);
    std::vector<Candidate> cpuSelection;
    for (const auto& candidate : ranked) {
        // Tested before the subtraction, so the row that crosses the limit is included. With 90
        // busy, a limit of 50 and rows of 30, 25 and 10, the remainder runs 90, 60, 35: the first
        // two are needed, the third is not.
        const bool needed = remaining >= limit;
        remaining -= candidate.percent;
        const auto since = listedSince_.find(candidate.pid);
        const bool dwelling = since != listedSince_.end() && secondsBetween(since->second, now) < minDwell_;
        if (needed || dwelling) {
            cpuSelection.push_back(candidate);
        }
    }
    // The rows are in descending order, so the smallest are cut, even those still dwelling.
    if (cpuSelection.size() > rowCap) {
        cpuSelection.resize(rowCap);
    }

    // Rows that stay keep their first entry time and new ones get now. Rows not selected drop out,
    // so coming back starts a fresh dwell.
    std::map<pid_t, MonoTime> stays;
    for (const auto& candidate : cpuSelection) {
        const auto since = listedSince_.find(candidate.pid);
        stays.emplace(candidate.pid, since == listedSince_.end() ? now : since->second);
    }
    listedSince_ = std::move(stays);

    selected.insert(selected.end(), cpuSelection.begin(), cpuSelection.end());
    return selected;
}

std::vector<pid_t> ProcessMonitor::selectMemoryRows() const {
    if (memoryPressure_() < memoryThreshold_()) {
        return {};
    }
    const auto& paused = pausedPIDs_();
    std::vector<std::pair<pid_t, std::uint64_t>> eligible;
    double sum = 0;
    for (const auto& [leader, footprint] : lastFootprints_) {
        if (paused.contains(leader) || static_cast<double>(footprint) / totalMemory_ * 100.0 < minRowShare_) {
            continue;
        }
        eligible.emplace_back(leader, footprint);
        sum += static_cast<double>(footprint);
    }
    std::stable_sort(eligible.begin(), eligible.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });

    // The largest groups until they hold most of the memory the listed groups use.
    const double target = paretoCover_ * sum;
    std::vector<pid_t> taken;
    double takenBytes = 0;
    for (const auto& [leader, footprint] : eligible) {
        if (taken.size() >= rowCap || takenBytes >= target) {
            break;
        }
        taken.push_back(leader);
        takenBytes += static_cast<double>(footprint);
    }
    return taken;
}

} // namespace sorv
