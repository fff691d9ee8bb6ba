#pragma once

#include "platform/Applications.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorv::platform {

// The applications of a desktop session that follows systemd's conventions: every application
// instance runs in a unit of its own, app[-<launcher>]-<id>[@<random>].service or
// app[-<launcher>]-<id>-<random>.scope, where <id> names its desktop entry. A process belongs to the
// application whose unit it runs in; the desktop entry's path stands for the application.
// Main thread only.
class DesktopApplications final : public Applications {
public:
    // procRoot is the procfs mount; dataFolders are searched in order for applications/<id>.desktop.
    // Given the process table of the same procfs, a sweep right after one of its listings takes that
    // listing instead of listing procfs once more.
    explicit DesktopApplications(std::string procRoot = "/proc",
                                 std::vector<std::string> dataFolders = defaultDataFolders(),
                                 std::shared_ptr<const ProcfsProcessTable> processTable = nullptr);
    ~DesktopApplications() override;

    // $XDG_DATA_HOME (default ~/.local/share), then each of $XDG_DATA_DIRS (default
    // /usr/local/share:/usr/share).
    static std::vector<std::string> defaultDataFolders();

    std::optional<std::string> applicationPathFor(pid_t pid) override;
    // One per instance, oldest first; each led by the oldest process of its unit.
    std::vector<RunningApplication> runningApplications() override;
    std::optional<ApplicationInfo> info(const std::string& applicationPath) override;
    // Launches the entry with an empty signal mask, then asks the session's service manager to put the
    // new process into a unit of its own, so that it is neither counted with Sorv's unit nor ended
    // with it.
    bool open(const std::string& applicationPath) override;

private:
    struct AppUnit {
        std::string cgroupPath; // up to and including the unit
        std::string entryPath;
    };
    // What one process life needs reading only once.
    struct Process {
        ino_t inode = 0; // of the process's procfs folder: a new process gets a new one
        unsigned long long startTime = 0;
        std::shared_ptr<const AppUnit> unit; // null outside any application
        std::uint64_t sweep = 0;             // the latest sweep that saw it
    };

    bool listsFromTable() const;
    // Notes that the sweep saw the process; reads what a new process life needs.
    void follow(pid_t pid, ino_t inode, std::optional<unsigned long long> startTime);
    std::shared_ptr<const AppUnit> appUnitOf(const std::string& processFolder);
    std::optional<std::string> entryPathForUnit(const std::string& unitName);
    std::optional<std::string> entryPathForId(const std::string& id);

    std::string procRoot_;
    std::vector<std::string> dataFolders_;
    std::shared_ptr<const ProcfsProcessTable> processTable_;
    std::uint64_t usedListing_ = 0;
    std::uint64_t sweep_ = 0;
    std::unordered_map<pid_t, Process> processes_;
    std::unordered_map<std::string, std::optional<std::string>> entryPaths_; // by desktop id
    std::unordered_map<std::string, std::optional<ApplicationInfo>> infos_;  // by entry path
};

} // namespace sorv::platform
