#pragma once

#include "monitor/ProcessEvents.h"
#include "platform/Applications.h"
#include "platform/HostStatistics.h"
#include "platform/PowerState.h"
#include "platform/ProcessLauncher.h"
#include "platform/ProcessSignals.h"
#include "platform/ProcessTable.h"
#include "platform/ProtectedProcesses.h"
#include "platform/Responsiveness.h"
#include "platform/TemperatureSensors.h"
#include "platform/UserDefaults.h"
#include "support/AnalyticsProperties.h"
#include "support/Clock.h"

#include <unistd.h>

#include <functional>
#include <memory>
#include <string>

namespace sorv {

// Everything the monitor reads from or writes to the machine. The program wires the Linux
// backends; tests wire fixtures and fakes.
struct MonitorEnvironment {
    std::shared_ptr<platform::ProcessTable> processes;
    std::shared_ptr<platform::HostStatistics> host;
    std::shared_ptr<platform::TemperatureSensors> temperatureSensors;
    std::shared_ptr<platform::Responsiveness> responsiveness;
    std::shared_ptr<platform::Applications> applications;
    std::shared_ptr<platform::PowerState> powerState; // none: never Low Power Mode
    std::shared_ptr<platform::UserDefaults> defaults;
    std::shared_ptr<EventSink> events;                                // none: events go nowhere
    std::shared_ptr<platform::ProcessSignals> processSignals;         // none: no signal is ever sent
    std::shared_ptr<platform::ProtectedProcesses> protectedProcesses; // none: no name is protected
    std::shared_ptr<ProcessEvents> processEvents;                     // none: actions are not reported
    // None: the shell watchdog never starts, and so every pause is refused.
    std::shared_ptr<platform::ProcessLauncher> launcher;
    std::shared_ptr<const Clock> clock;
    // Empty: histories are neither read nor written, and every pause is refused.
    std::string dataFolder;
    pid_t ownPID = ::getpid();
    std::function<bool()> isOwnerInstallation; // none: not an owner installation
    bool startsTimer = true;
};

} // namespace sorv
