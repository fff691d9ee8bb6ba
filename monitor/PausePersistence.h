#pragma once

#include "platform/ProcessSignals.h"
#include "platform/ProcessTable.h"
#include "platform/UserDefaults.h"

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

class PauseWatchdog;

// The record in the user defaults of what Sorv has stopped, so that a later launch can continue what an
// earlier run left stopped.
namespace pausePersistence {

inline constexpr const char* pausedProcessesKey = "sorv.pausedProcesses";
// An older form of the list: bare pids. Only read (and removed) at launch.
inline constexpr const char* legacyPausedPIDsKey = "sorv.pausedPIDs";

// One stopped process as stored: "pid:startTime", both in decimal; a start time of 0 means it was unknown.
struct PausedEntry {
    pid_t pid = 0;
    std::uint64_t startTime = 0;
    bool operator==(const PausedEntry&) const = default;
};

// Nothing unless the text splits at ':' (empty pieces dropped) into exactly a 32-bit pid and a 64-bit
// unsigned start time.
std::optional<PausedEntry> parseEntry(std::string_view text);
std::string formatEntry(const PausedEntry& entry);

// The older list's values; empty unless every value is an integer. Values that no pid can hold are left
// out rather than cut down to some other pid.
std::vector<pid_t> parseLegacyPIDs(const std::vector<std::string>& values);

// Every member of every row, in row order and member order, without pids below 1.
std::vector<pid_t> stoppedMembers(const std::map<pid_t, std::vector<pid_t>>& stoppedPIDs);

// Runs after every change of the monitor's stopped map: stores each member with its start time as read
// now (0 when unreadable), writes the settings to disk at once (a crash must not lose them) and hands
// the pids to the watchdog.
void persistStopped(const std::map<pid_t, std::vector<pid_t>>& stoppedPIDs,
                    const platform::ProcessTable& processes, platform::UserDefaults& defaults,
                    PauseWatchdog& watchdog);

// At launch: continues what an earlier run left stopped and removes both stored lists. An entry is
// continued only while its process still has the stored start time (an entry stored with 0 never);
// older bare pids are continued without a check. Pids below 2 and ownPID are never signalled.
void resumeLeftoverPaused(platform::UserDefaults& defaults, const platform::ProcessTable& processes,
                          platform::ProcessSignals& signalSender, pid_t ownPID = ::getpid());

} // namespace pausePersistence
} // namespace sorv
