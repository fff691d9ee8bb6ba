#pragma once

#include "ui/list/ProcessRowSource.h"

#include <set>
#include <string>
#include <vector>

namespace sorv::test {

// A row named after its pid ("app7"), at 40 % of the CPU.
inline ProcessLoad namedRow(pid_t id) {
    ProcessLoad row;
    row.id = id;
    row.displayName = "app" + std::to_string(id);
    row.cpuPercent = 40;
    return row;
}

// Rows handed to the list by the test, and the list's requests written down. Stands in for the monitor
// where a test looks at the list alone; the real monitor is in the end-to-end test.
class ListedRows final : public ProcessRowSource {
public:
    std::vector<ProcessLoad> rows;
    std::vector<ProcessLoad> searchRows;
    std::set<pid_t> paused;
    // Pids that still exist; every other pid is gone.
    std::set<pid_t> running;
    std::vector<std::string> calls;
    std::vector<std::string> queries;
    // What every pause answers.
    PauseOutcome pauseOutcome = PauseOutcome::paused;

    void publish(std::vector<ProcessLoad> next) {
        published_.notify(next);
        rows = std::move(next);
    }
    void setPaused(std::set<pid_t> next) {
        paused = std::move(next);
        pausedChanged_.notify(paused);
    }

    const std::vector<ProcessLoad>& topProcesses() const override { return rows; }
    const std::set<pid_t>& pausedPIDs() const override { return paused; }
    Subscription onTopProcesses(std::function<void(const std::vector<ProcessLoad>&)> heard) override {
        return published_.connect(std::move(heard));
    }
    Subscription onPausedPIDs(std::function<void(const std::set<pid_t>&)> heard) override {
        return pausedChanged_.connect(std::move(heard));
    }
    std::vector<ProcessLoad> searchResults(const std::string& query, int limit) override {
        queries.push_back(query + "/" + std::to_string(limit));
        return searchRows;
    }
    std::optional<CPUHistoryTracker::Series> cpuSeries(const ProcessLoad&) const override { return {}; }
    PauseOutcome pause(const ProcessLoad& row) override {
        calls.push_back("pause " + std::to_string(row.id));
        return pauseOutcome;
    }
    void resume(const ProcessLoad& row) override { calls.push_back("resume " + std::to_string(row.id)); }
    void kill(const ProcessLoad& row) override { calls.push_back("kill " + std::to_string(row.id)); }
    void restart(const ProcessLoad& row) override { calls.push_back("restart " + std::to_string(row.id)); }
    std::vector<pid_t> memberPIDs(const ProcessLoad& row) const override { return {row.id, row.id + 1}; }
    bool isGone(const std::vector<pid_t>& pids) const override {
        for (pid_t pid : pids) {
            if (running.contains(pid)) {
                return false;
            }
        }
        return true;
    }

private:
    Signal<std::vector<ProcessLoad>> published_;
    Signal<std::set<pid_t>> pausedChanged_;
};

} // namespace sorv::test
