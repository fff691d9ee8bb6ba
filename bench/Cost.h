#pragma once

#include <chrono>
#include <ctime>
#include <string>
#include <vector>

namespace sorv::bench {

// What one run of something cost: CPU time (user and system) and the time that passed.
struct Cost {
    double cpuMs = 0;
    double wallMs = 0;
};

inline double cpuClockMs(clockid_t clock) {
    timespec now{};
    ::clock_gettime(clock, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

inline double threadCpuMs() {
    return cpuClockMs(CLOCK_THREAD_CPUTIME_ID);
}

// Of the whole process, Qt's own threads included.
inline double processCpuMs() {
    return cpuClockMs(CLOCK_PROCESS_CPUTIME_ID);
}

// The cost of running `work` on this thread.
template <class Work> Cost costOf(Work&& work) {
    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuMs();
    work();
    const double cpu = threadCpuMs() - cpuStart;
    const auto wall = std::chrono::steady_clock::now() - wallStart;
    return {cpu, std::chrono::duration<double, std::milli>(wall).count()};
}

// The cost of a command run to its end, output discarded: the CPU time is the child's own, from its
// resource usage. Nothing when it cannot be started or fails.
bool commandCost(const std::vector<std::string>& command, Cost& cost);

// The middle value; 0 for none.
double median(std::vector<double> values);

} // namespace sorv::bench
