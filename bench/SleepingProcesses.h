#pragma once

#include <sys/types.h>

#include <cstddef>
#include <vector>

namespace sorv::bench {

// Sleeping children of the benchmark, so that the process table holds a crowded desktop's worth of
// processes of the user. Killed and reaped when this goes out of scope; the kernel kills them when the
// benchmark ends any other way (a crash, a signal), so that none outlives it.
class SleepingProcesses {
public:
    explicit SleepingProcesses(std::size_t count);
    ~SleepingProcesses();
    SleepingProcesses(const SleepingProcesses&) = delete;
    SleepingProcesses& operator=(const SleepingProcesses&) = delete;

    std::size_t size() const { return pids_.size(); }
    // Kills and reaps every child now.
    void end();

private:
    std::vector<pid_t> pids_;
};

} // namespace sorv::bench
