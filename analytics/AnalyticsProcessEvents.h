/*
 * Passes each process action it receives through the ProcessEvents interface to the `Analytics`
 * function of the same name. The adapter keeps no state, so the monitor needs no knowledge of
 * analytics.
 */
#pragma once

#include "analytics/Analytics.h"
#include "monitor/ProcessEvents.h"

namespace sorv {

// The monitor's row actions, reported through the usage analytics.
class AnalyticsProcessEvents final : public ProcessEvents {
public:
    void processPaused(const ProcessLoad& row) override { Analytics::processPaused(row); }
    void processResumed(const ProcessLoad& row) override { Analytics::processResumed(row); }
    void processKilled(const ProcessLoad& row) override { Analytics::processKilled(row); }
    void processRestarted(const ProcessLoad& row) override { Analytics::processRestarted(row); }
};

} // namespace sorv
