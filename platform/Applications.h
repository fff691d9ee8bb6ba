#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {

// One running instance of an application.
struct RunningApplication {
    pid_t pid = 0;
    std::optional<std::string> bundlePath; // the application's bundle or desktop entry path
    std::string localizedName;
    std::string icon; // a theme icon name or a file path; empty for none
    bool isRegular = true;
};

// Name and icon of an application, found from its bundle or desktop entry path.
struct ApplicationInfo {
    std::string localizedName;
    std::string icon;
    bool isRegular = true;
};

// The desktop's applications: which process belongs to which application, and launching one.
class Applications {
public:
    virtual ~Applications() = default;
    // The desktop entry path of the application whose unit runs pid; nothing for a process
    // outside any application. Callers cache the answer for the life of the process.
    virtual std::optional<std::string> applicationPathFor(pid_t pid) = 0;
    // The running applications, the earliest started first; asked once per sweep.
    virtual std::vector<RunningApplication> runningApplications() = 0;
    // Nothing when the path holds no application.
    virtual std::optional<ApplicationInfo> info(const std::string& applicationPath) = 0;
    // Starts the application anew, detached and without a shell.
    virtual bool open(const std::string& applicationPath) = 0;
};

} // namespace sorv::platform
