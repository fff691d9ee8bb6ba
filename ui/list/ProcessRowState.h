#pragma once

#include "monitor/ProcessLoad.h"
#include "ui/kit/CPUHistoryShape.h"

#include <optional>
#include <vector>

namespace sorv {

// Everything a row shows, as the list hands it over. The row keeps no other state than its load-column
// hover.
struct ProcessRowState {
    ProcessLoad process;
    bool isPaused = false;
    // The last pause was refused: the watchdog that would resume the processes could not be told.
    bool pauseRefused = false;
    // Carried out and waiting for the processes to exit: both buttons are disabled.
    bool isKilled = false;
    // Seconds left of the running countdown (3, 2, 1).
    std::optional<int> countdown;
    std::optional<PendingAction> pending;
    bool offersRestart = false;
    // Present while the history display is on (possibly empty); never on the temperature row.
    std::optional<HistoryValues> history;
};

} // namespace sorv
