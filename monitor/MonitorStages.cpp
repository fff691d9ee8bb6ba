#include "monitor/ProcessMonitor.h"

// Stages of the tick still to be built: each is a plain pass-through until its code lands.
namespace sorv {

void ProcessMonitor::persistStoppedProcesses() {}

void ProcessMonitor::recordHistory(const std::vector<Candidate>&, const std::map<pid_t, PreviousReading>&,
                                   WallTime) {}

void ProcessMonitor::saveHistories() {}

void ProcessMonitor::recordSystemHistory(double, WallTime) {}

void ProcessMonitor::updateGrowingMemory() {}

} // namespace sorv
