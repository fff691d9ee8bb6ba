#pragma once

#include "monitor/ProcessLoad.h"
#include "platform/Applications.h"

#include <sys/types.h>

#include <memory>
#include <vector>

namespace sorv {

class ProcessMonitor;

// Brings a listed application to the front: on X11 its window becomes the active one; where it has no
// window there, or the session is no X11 one, its desktop entry is launched, which most applications answer
// by raising their running instance.
class ApplicationActivation {
public:
    ApplicationActivation(ProcessMonitor& monitor, std::shared_ptr<platform::Applications> applications);

    void activate(const ProcessLoad& row) const;

    // Asks the X11 window manager to activate a top-level window of one of the pids; false when the display
    // cannot be reached or no such window is listed.
    static bool activateWindowOf(const std::vector<pid_t>& pids);

private:
    ProcessMonitor& monitor_;
    std::shared_ptr<platform::Applications> applications_;
};

// Whether the desktop asks for reduced motion: GNOME's interface setting "enable-animations" turned off.
// False where that setting is not installed.
bool desktopReducesMotion();

} // namespace sorv
