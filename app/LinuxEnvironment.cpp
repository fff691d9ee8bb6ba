/*
 * Builds the monitor's environment by filling each of its services with the Linux implementation.
 * The order matters in two places, because the process table and the clock are also handed to
 * services made after them.
 */
#include "app/LinuxEnvironment.h"

#include "platform/DataFolder.h"
#include "platform/linux/CleanChildLauncher.h"
#include "platform/linux/DBusPowerState.h"
#include "platform/linux/DesktopApplications.h"
#include "platform/linux/HwmonTemperatureSensors.h"
#include "platform/linux/PosixProcessSignals.h"
#include "platform/linux/ProcHostStatistics.h"
#include "platform/linux/ProcfsProcessTable.h"
#include "platform/linux/SessionProcesses.h"
#include "platform/linux/X11Responsiveness.h"

#include <memory>

namespace sorv {

MonitorEnvironment linuxMonitorEnvironment() {
    MonitorEnvironment env;
    // One table serves both the monitor and the application lookup below.
    const auto processes = std::make_shared<platform::ProcfsProcessTable>();
    env.processes = processes;
    env.host = std::make_shared<platform::ProcHostStatistics>();
    env.temperatureSensors = std::make_shared<platform::HwmonTemperatureSensors>();
    env.applications = std::make_shared<platform::DesktopApplications>(
        "/proc", platform::DesktopApplications::defaultDataFolders(), processes);
    env.powerState = std::make_shared<platform::DBusPowerState>();
    env.defaults = std::make_shared<platform::UserDefaults>();
    env.processSignals = std::make_shared<platform::PosixProcessSignals>();
    env.protectedProcesses = std::make_shared<platform::SessionProcesses>();
    env.launcher = std::make_shared<platform::CleanChildLauncher>();
    // The shared clock is not owned here, so the deleter does nothing; a default one would delete
    // an object that others still use.
    env.clock = std::shared_ptr<const Clock>(&SystemClock::shared(), [](const Clock*) {});
    env.responsiveness = std::make_shared<platform::X11Responsiveness>(std::string(), env.clock);
    env.dataFolder = platform::dataFolder();
    env.ownPID = ::getpid();
    // Reads the variable at each call, not once at start, and accepts only the exact value 1.
    env.isOwnerInstallation = [] { return qgetenv("SORV_OWNER") == "1"; };
    return env;
}

} // namespace sorv
