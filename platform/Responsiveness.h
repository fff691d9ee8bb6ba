#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

namespace sorv::platform {

// Whether the window system considers an application hung. A question may itself ask the application (a
// ping), so only applications that may be disturbed are asked about: never a paused one.
class Responsiveness {
public:
    virtual ~Responsiveness() = default;
    // Takes in what the window system said since the last time; once per tick, before its questions.
    virtual void refresh() {}
    // The processes that show windows the probe can ask about, the desktop's applications or not.
    virtual std::vector<pid_t> windowOwners() const { return {}; }
    // An application the probe cannot ask counts as responding.
    virtual bool isUnresponsive(pid_t pid) = 0;
    // Sends what the questions since the last call asked of the window system, all at once.
    virtual void flush() {}
    // Called when an application turns out hung between two ticks.
    virtual void setOnHang(std::function<void()> callback) { static_cast<void>(callback); }
};

} // namespace sorv::platform
