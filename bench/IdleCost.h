#pragma once

#include <optional>
#include <string>

namespace sorv::bench {

// What the program costs while it sits idle in the background.
struct IdleCost {
    double seconds = 0;        // measured over
    double cpuMs = 0;          // CPU time of all its threads in that while
    double percentOfCore = 0;  // of one core
    std::size_t processes = 0; // in /proc while it ran
};

// Starts the program with the panel closed, in a fresh home folder (so that it reads and writes no
// settings of the user) and without a display, lets it settle for a few seconds, then measures its
// CPU time from /proc over `seconds`, and ends it. Nothing when it cannot be started or dies.
std::optional<IdleCost> measureIdleCost(const std::string& program, double seconds);

} // namespace sorv::bench
