#pragma once

#include "monitor/ProcessLoad.h"

namespace sorv {

// Hears of the user's actions on a row, for usage reports. The receiver keeps whatever it needs
// across calls itself (such as when a row was paused).
class ProcessEvents {
public:
    virtual ~ProcessEvents() = default;
    // After at least one process of the row was stopped.
    virtual void processPaused(const ProcessLoad& row) = 0;
    // Before anything is continued, whatever the outcome.
    virtual void processResumed(const ProcessLoad& row) = 0;
    // Before anything is ended, whatever the outcome.
    virtual void processKilled(const ProcessLoad& row) = 0;
    // Before the row is killed for its relaunch.
    virtual void processRestarted(const ProcessLoad& row) = 0;
};

} // namespace sorv
