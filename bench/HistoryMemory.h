#pragma once

#include <cstddef>

namespace sorv::bench {

// The memory a monitor holds for the histories of many application groups, over what it holds empty.
struct HistoryMemory {
    std::size_t groups = 0;
    std::size_t minutes = 0;
    double heapMiB = 0;         // heap in use at the end
    double peakResidentMiB = 0; // the highest resident set on the way
};

// Runs a monitor on stand-in processes, one per group, every group busy and large enough for the
// memory-growth watch, ticking every 5 s for `minutes` and saving its histories every minute as Sorv
// does. Measure it before anything else runs in the process, so that no freed memory is reused.
HistoryMemory measureHistoryMemory(std::size_t groups, std::size_t minutes);

} // namespace sorv::bench
