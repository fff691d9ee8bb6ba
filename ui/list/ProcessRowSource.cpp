/*
 * Passes the list's questions and commands straight on to a `ProcessMonitor`. The adapter keeps no
 * rows or results of its own, only a reference, so the monitor must outlive it.
 */
#include "ui/list/ProcessRowSource.h"

#include "monitor/ProcessMonitor.h"

#include <utility>

namespace sorv {

// The first call fetches the monitor's observable and the second reads its present value. The
// caller gets a reference, so a list needed beyond the next change should be copied.
const std::vector<ProcessLoad>& MonitorRowSource::topProcesses() const {
    return monitor_.topProcesses()();
}

const std::set<pid_t>& MonitorRowSource::pausedPIDs() const {
    return monitor_.pausedPIDs()();
}

// The callback should use the list it is given: `topProcesses` still returns the previous one at
// that moment.
Subscription MonitorRowSource::onTopProcesses(std::function<void(const std::vector<ProcessLoad>&)> heard) {
    return monitor_.topProcesses().onAssign(std::move(heard));
}

Subscription MonitorRowSource::onPausedPIDs(std::function<void(const std::set<pid_t>&)> heard) {
    return monitor_.pausedPIDs().onAssign(std::move(heard));
}

std::vector<ProcessLoad> MonitorRowSource::searchResults(const std::string& query, int limit) {
    return monitor_.searchResults(query, limit);
}

std::optional<CPUHistoryTracker::Series> MonitorRowSource::cpuSeries(const ProcessLoad& row) const {
    return monitor_.cpuSeries(row);
}

PauseOutcome MonitorRowSource::pause(const ProcessLoad& row) {
    return monitor_.pause(row);
}

void MonitorRowSource::resume(const ProcessLoad& row) {
    monitor_.resume(row);
}

void MonitorRowSource::kill(const ProcessLoad& row) {
    monitor_.kill(row);
}

void MonitorRowSource::restart(const ProcessLoad& row) {
    monitor_.restart(row);
}

std::vector<pid_t> MonitorRowSource::memberPIDs(const ProcessLoad& row) const {
    return monitor_.memberPIDs(row);
}

bool MonitorRowSource::isGone(const std::vector<pid_t>& pids) const {
    return monitor_.isGone(pids);
}

} // namespace sorv
