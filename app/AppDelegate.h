#pragma once

#include "app/TerminationSignals.h"
#include "app/ZoneReports.h"
#include "monitor/ProcessMonitor.h"
#include "platform/UserDefaults.h"

#include <memory>
#include <optional>
#include <string>

namespace sorv {

// Starts and stops the program: the monitor, usage reports, the hang watchdog, the termination
// signals, the login item and the updater.
class AppDelegate {
public:
    AppDelegate();
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // The normal end: the quit report first, then every paused process continues. After a termination
    // signal, which did both the other way round, it does nothing.
    void applicationWillTerminate();
    // An update replaced this executable: the file to start once the program has ended. Nothing after a
    // termination signal, which asks Sorv to stay gone.
    std::optional<std::string> relaunchPath() const { return endedBySignal_ ? std::nullopt : relaunchPath_; }

private:
    void observeZonesForAnalytics();
    void resumePausedOnSignals();
    void startUpdater();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<ProcessMonitor> monitor_;
    std::unique_ptr<ZoneReports> zoneReports_;
    std::unique_ptr<TerminationSignals> signalSources_;
    std::optional<std::string> relaunchPath_;
    bool endedBySignal_ = false;
};

} // namespace sorv
