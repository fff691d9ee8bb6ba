#pragma once

#include "monitor/CPUHistory.h"
#include "monitor/ProcessLoad.h"
#include "support/Observable.h"

#include <sys/types.h>

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorv {

class ProcessMonitor;

// What the process list reads from and asks of the monitor. The program hands over the monitor itself;
// a view test can hand over rows of its own without running ticks through a whole monitor.
class ProcessRowSource {
public:
    virtual ~ProcessRowSource() = default;

    virtual const std::vector<ProcessLoad>& topProcesses() const = 0;
    virtual const std::set<pid_t>& pausedPIDs() const = 0;
    // Hears of every new list of rows before `topProcesses` holds it.
    [[nodiscard]] virtual Subscription
    onTopProcesses(std::function<void(const std::vector<ProcessLoad>&)> heard) = 0;
    [[nodiscard]] virtual Subscription onPausedPIDs(std::function<void(const std::set<pid_t>&)> heard) = 0;

    virtual std::vector<ProcessLoad> searchResults(const std::string& query, int limit) = 0;
    virtual std::optional<CPUHistoryTracker::Series> cpuSeries(const ProcessLoad& row) const = 0;

    virtual PauseOutcome pause(const ProcessLoad& row) = 0;
    virtual void resume(const ProcessLoad& row) = 0;
    virtual void kill(const ProcessLoad& row) = 0;
    virtual void restart(const ProcessLoad& row) = 0;
    virtual std::vector<pid_t> memberPIDs(const ProcessLoad& row) const = 0;
    virtual bool isGone(const std::vector<pid_t>& pids) const = 0;
};

// The monitor as the list's row source.
class MonitorRowSource final : public ProcessRowSource {
public:
    explicit MonitorRowSource(ProcessMonitor& monitor) : monitor_(monitor) {}

    const std::vector<ProcessLoad>& topProcesses() const override;
    const std::set<pid_t>& pausedPIDs() const override;
    Subscription onTopProcesses(std::function<void(const std::vector<ProcessLoad>&)> heard) override;
    Subscription onPausedPIDs(std::function<void(const std::set<pid_t>&)> heard) override;
    std::vector<ProcessLoad> searchResults(const std::string& query, int limit) override;
    std::optional<CPUHistoryTracker::Series> cpuSeries(const ProcessLoad& row) const override;
    PauseOutcome pause(const ProcessLoad& row) override;
    void resume(const ProcessLoad& row) override;
    void kill(const ProcessLoad& row) override;
    void restart(const ProcessLoad& row) override;
    std::vector<pid_t> memberPIDs(const ProcessLoad& row) const override;
    bool isGone(const std::vector<pid_t>& pids) const override;

private:
    ProcessMonitor& monitor_;
};

} // namespace sorv
