/*
 * Builds the final list of process rows from the CPU selection, the memory selection, growing
 * groups and hung applications. composeRows gathers the pids, ranks and caps them, and has realRow
 * fill each row from the readings held by the monitor. The list then passes through oneRowPerApp,
 * which merges rows sharing an application, and withTemperatureRow, which may put a temperature
 * row on top. Before merging, hung rows come first, then paused ones, then the ranked load rows.
 */
#include "monitor/ProcessMonitor.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace sorv {

namespace {

// Unpaused rows listed for their CPU or memory load, together.
constexpr std::size_t loadRowCap = 5;

int severity(LoadZone zone) {
    return static_cast<int>(zone);
}

} // namespace

std::optional<MemoryGrowthTracker::Growth> ProcessMonitor::growthFor(pid_t pid) const {
    const auto growth = growingMemory_.find(pid);
    if (growth == growingMemory_.end()) {
        return std::nullopt;
    }
    return growth->second;
}

std::vector<ProcessLoad> ProcessMonitor::composeRows(const std::vector<Candidate>& cpuRows) {
    std::unordered_map<pid_t, double> cpuShares;
    // Shares come from all the last candidates rather than from cpuRows, so a group listed for its
    // memory still gets its CPU figure.
    for (const auto& candidate : lastRealCandidates_) {
        cpuShares.emplace(candidate.pid, candidate.percent);
    }
    const auto cpuShare = [&](pid_t pid) {
        const auto share = cpuShares.find(pid);
        return share == cpuShares.end() ? 0.0 : share->second;
    };
    const auto memoryShare = [&](pid_t pid) {
        const auto footprint = lastFootprints_.find(pid);
        return footprint == lastFootprints_.end()
                   ? 0.0
                   : static_cast<double>(footprint->second) / totalMemory_ * 100.0;
    };

    std::vector<pid_t> pids;
    std::unordered_set<pid_t> cpuSet;
    for (const auto& row : cpuRows) {
        if (cpuSet.insert(row.pid).second) {
            pids.push_back(row.pid);
        }
    }
    std::set<pid_t> memorySet;
    for (const pid_t pid : selectMemoryRows()) {
        memorySet.insert(pid);
    }
    // Growing groups join even when selectMemoryRows returns nothing, as it does below the
    // pressure threshold.
    for (const auto& [pid, growth] : growingMemory_) {
        memorySet.insert(pid);
    }
    // CPU pids stay in front and the others follow in ascending pid order; the stable sort below
    // falls back on this order for ties.
    for (const pid_t pid : memorySet) {
        if (!cpuSet.contains(pid)) {
            pids.push_back(pid);
        }
    }

    const std::vector<pid_t> hung = hungAppPIDs();
    const std::unordered_set<pid_t> hungSet(hung.begin(), hung.end());
    // Hung applications get rows of their own further down. Left in here, they would be listed
    // twice and take places under loadRowCap.
    std::erase_if(pids, [&](pid_t pid) { return hungSet.contains(pid); });

    const auto& paused = pausedPIDs_();
    // A group in both selections is a memory row only if its memory share is strictly larger: 12%
    // CPU with 20% memory makes a memory row, 20% of each a CPU row.
    const auto isMemoryRow = [&](pid_t pid) {
        return !paused.contains(pid) && !hungSet.contains(pid) && memorySet.contains(pid) &&
               (!cpuSet.contains(pid) || memoryShare(pid) > cpuShare(pid));
    };

    struct Ranked {
        pid_t pid;
        int zoneRank;
        double magnitude;
    };
    std::vector<pid_t> kept;
    std::vector<Ranked> unpaused;
    const int cpuRank = severity(cpuZone_());
    const int memoryRank = severity(memoryZone());
    for (const pid_t pid : pids) {
        // Paused groups skip the ranking, so a quiet one cannot be pushed off the list by the cap.
        if (paused.contains(pid)) {
            kept.push_back(pid);
        } else {
            unpaused.push_back(
                {pid, isMemoryRow(pid) ? memoryRank : cpuRank, std::max(cpuShare(pid), memoryShare(pid))});
        }
    }
    // The zone outweighs the size: with a CPU rank of 2 and a memory rank of 1, a CPU row at 10%
    // goes ahead of a memory row at 60%. Magnitude decides only between rows of equal rank.
    std::stable_sort(unpaused.begin(), unpaused.end(), [](const Ranked& a, const Ranked& b) {
        return a.zoneRank != b.zoneRank ? a.zoneRank > b.zoneRank : a.magnitude > b.magnitude;
    });
    // The cap counts unpaused rows alone: two paused and seven unpaused groups leave 2 + 5 = 7
    // pids.
    for (std::size_t i = 0; i < unpaused.size() && i < loadRowCap; ++i) {
        kept.push_back(unpaused[i].pid);
    }

    std::vector<ProcessLoad> rows;
    rows.reserve(hung.size() + kept.size());
    for (const pid_t pid : hung) {
        rows.push_back(realRow(pid, cpuShare(pid), std::nullopt, false, true));
    }
    for (const pid_t pid : kept) {
        if (paused.contains(pid)) {
            // A paused row shows no CPU load and is not checked for responsiveness, so it is not
            // marked as not responding.
            rows.push_back(realRow(pid, 0, std::nullopt, false, false));
        } else if (isMemoryRow(pid)) {
            const auto footprint = lastFootprints_.find(pid);
            rows.push_back(
                realRow(pid, cpuShare(pid),
                        footprint == lastFootprints_.end() ? std::nullopt : std::optional(footprint->second),
                        true, false));
        } else {
            rows.push_back(realRow(pid, cpuShare(pid), std::nullopt, true, false));
        }
    }
    // Called once, after realRow has made its responsiveness queries for the whole list.
    if (env_.responsiveness) {
        env_.responsiveness->flush();
    }
    return withTemperatureRow(oneRowPerApp(rows));
}

// With checksResponsiveness set, the monitor in env_ decides whether the row is not responding and
// isNotResponding is ignored; otherwise the caller's value stands.
ProcessLoad ProcessMonitor::realRow(pid_t pid, double percent, std::optional<std::uint64_t> memoryBytes,
                                    bool checksResponsiveness, bool isNotResponding) {
    const RowIdentity& identity = rowIdentity(pid);
    ProcessLoad row;
    row.id = pid;
    row.displayName = identity.name;
    row.icon = identity.icon;
    row.appURL = identity.appURL;
    row.isApp = identity.isApp;
    row.cpuPercent = percent;
    row.memoryBytes = memoryBytes;
    // Filled for any row with a known footprint, unlike memoryBytes, which the caller passes only
    // for memory rows. oneRowPerApp weighs rows by this field.
    if (const auto footprint = lastFootprints_.find(pid); footprint != lastFootprints_.end()) {
        row.footprintBytes = footprint->second;
    }
    row.isNotResponding = checksResponsiveness
                              ? env_.responsiveness && env_.responsiveness->isUnresponsive(pid)
                              : isNotResponding;
    if (const auto reading = previousProcessReadings_.find(pid); reading != previousProcessReadings_.end()) {
        row.startTime = reading->second.startTime;
    }
    if (const auto growth = growthFor(pid)) {
        row.growthBytes = growth->bytes;
        row.growthMinutes = growth->minutes;
    }
    return row;
}

// Keeps the heaviest row of each application, where weight is the larger of the CPU and memory
// shares.
std::vector<ProcessLoad> ProcessMonitor::oneRowPerApp(const std::vector<ProcessLoad>& rows) const {
    const auto weight = [this](const ProcessLoad& row) {
        const double memory =
            row.footprintBytes ? static_cast<double>(*row.footprintBytes) / totalMemory_ * 100.0 : 0.0;
        return std::max(row.cpuPercent, memory);
    };
    const auto& paused = pausedPIDs_();
    std::vector<ProcessLoad> result;
    result.reserve(rows.size());
    std::map<std::string, std::size_t> positions;
    for (const auto& row : rows) {
        // A paused row carries the only Resume control of its group: it is never merged away, and
        // no other row is merged into it.
        if (!row.appURL || paused.contains(row.id)) {
            result.push_back(row);
            continue;
        }
        // The map remembers where the application's first row went. A heavier row replaces it in
        // that place, so the order of the list holds: weights 20 and then 35 leave the 35 row at
        // the first position, while equal weights keep the earlier row.
        const auto [position, inserted] = positions.emplace(*row.appURL, result.size());
        if (inserted) {
            result.push_back(row);
        } else if (weight(row) > weight(result[position->second])) {
            result[position->second] = row;
        }
    }
    return result;
}

std::vector<ProcessLoad> ProcessMonitor::withTemperatureRow(std::vector<ProcessLoad> rows) const {
    const auto temperature = hotTemperature_();
    if (!temperature) {
        return rows;
    }
    const auto& paused = pausedPIDs_();
    // A responsive, unpaused CPU row already explains the heat.
    const bool explained = std::any_of(rows.begin(), rows.end(), [&](const ProcessLoad& row) {
        return !row.memoryBytes && !row.isNotResponding && !paused.contains(row.id);
    });
    if (explained) {
        return rows;
    }
    ProcessLoad row;
    row.id = ProcessLoad::temperatureRowID;
    row.displayName = "CPU temp";
    row.temperatureCelsius = temperature;
    // Added after capping and merging, so it takes no place from a process row.
    rows.insert(rows.begin(), std::move(row));
    return rows;
}

} // namespace sorv
