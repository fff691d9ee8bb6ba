#pragma once

#include "monitor/ProcessMonitor.h"

#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QTemporaryDir;

namespace sorv::bench {

// The monitor as the program wires it, its settings and data in `dir`, ticking on its timer or not.
MonitorEnvironment panelMonitorEnvironment(const QTemporaryDir& dir, bool timer);

// Lets the event loop run, timers and animations included, for that long.
void runEventLoop(double seconds);

// Sorv with its panel open and listing rows that change at every tick, beside `top -d 5` over the same time.
struct PanelOpenCost {
    double seconds = 0;
    double sorvCpuMs = 0;           // of this whole process: sampling, merging, painting the panel
    double sorvCpuMsUnfocused = 0;  // the same span again once the search field has lost the keyboard
    std::optional<double> topCpuMs; // nothing when top could not be run
    std::size_t rows = 0;           // listed at the end
    // Counted over one more span as long, unfocused and untimed:
    std::size_t frames = 0; // repaints of the panel's window, each of what changed since the last
    std::size_t paints = 0; // paint events delivered to the panel's widgets
    std::vector<std::pair<std::string, std::size_t>> paintsByClass; // most painted first
};

// Runs the real program's parts in this process on the offscreen platform: the monitor on its 5 s timer,
// the panel open with a search that lists ten busy-then-idle children; then as long again with the
// search field unfocused; and a third time to count what was painted.
PanelOpenCost measurePanelOpen(double seconds);

// One keystroke of search, from the new query to the repainted panel, against one full tick, both with the
// panel open and the same processes in the table.
struct SearchKeystrokeCost {
    double keystrokeCpuMs = 0; // median
    double tickCpuMs = 0;      // median
    std::size_t results = 0;   // rows listed by the last keystroke
};

SearchKeystrokeCost measureSearchKeystroke(int rounds);

} // namespace sorv::bench
