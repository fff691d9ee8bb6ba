#pragma once

#include "monitor/MonitorEnvironment.h"

namespace sorv {

// The monitor wired to this machine: /proc, /sys, the desktop's applications, the user's settings.
MonitorEnvironment linuxMonitorEnvironment();

} // namespace sorv
