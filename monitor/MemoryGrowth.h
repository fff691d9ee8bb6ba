#pragma once

#include "support/AnalyticsProperties.h"
#include "support/Clock.h"

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

// About one footprint sample a minute, over the last 31 minutes, of every app group that holds at
// least 1 % of the machine's memory; judges which groups have been growing steadily. Samples of a
// group belong to one process instance: its leader's pid together with its start time.
class MemoryGrowthTracker {
public:
    struct Growth {
        std::uint64_t bytes = 0;  // from the window's first sample to its last
        std::int64_t minutes = 0; // the window's span, rounded
        bool operator==(const Growth&) const = default;
    };
    using StartTimeLookup = std::function<std::optional<std::uint64_t>(pid_t)>;

    // Called once per tick with the footprint of every group leader. Paused groups, and groups below
    // 1 % of `totalMemory`, lose their samples.
    void record(const std::map<pid_t, std::uint64_t>& footprints, const StartTimeLookup& startTime,
                const std::set<pid_t>& paused, double totalMemory, MonoTime now);

    // The (at most two) largest steady growths.
    std::map<pid_t, Growth> growing(double totalMemory) const;

private:
    struct Sample {
        MonoTime date;
        std::uint64_t bytes = 0;
    };
    struct Track {
        std::uint64_t startTime = 0;
        std::vector<Sample> samples; // oldest first
    };

    std::map<pid_t, Track> tracks_;
    std::optional<MonoTime> lastTick_;
};

// "growth-flags.log" in Sorv's data folder: one tab-separated line per newly flagged application.
// A write that fails says so once on stderr, naming the file.
namespace GrowthLog {

// Empty when there is no folder.
std::string path(const std::string& folder);
// The line as appended, line feed included. Tabs and line breaks in the name become spaces, so that
// a name always stays one field of one line.
std::string line(WallTime now, std::string_view name, std::uint64_t growthBytes, std::uint64_t footprintBytes,
                 double pressure);
// Appends one line; creates the file when missing, and never replaces what is there. A line that cannot
// be written whole is not written at all.
void append(const std::string& path, WallTime now, std::string_view name, std::uint64_t growthBytes,
            std::uint64_t footprintBytes, double pressure);
// Past 100000 bytes, replaces the log whole with the whole lines of its last 50000 bytes; a log that
// cannot be replaced is left as it was.
void trimIfNeeded(const std::string& path);

} // namespace GrowthLog

// What one tick's growth step reads from the monitor.
struct GrowthTickInput {
    const std::map<pid_t, std::uint64_t>& footprints; // summed footprint per group leader, this sweep
    MemoryGrowthTracker::StartTimeLookup startTime;   // start time of the pid's latest reading
    const std::set<pid_t>& paused;                    // the leaders the user paused
    double totalMemory;                               // physical memory in bytes, at least 1
    double memoryPressure;                            // percent, as read this tick
    double memoryThreshold;                           // the RAM limit, percent
    std::function<std::string(pid_t)> nameOf;         // asked only for a new flag on an owner installation
    EventSink& events;
    std::function<bool()> isOwner; // owner installations also write the growth log; asked only for a new flag
    const std::string& logPath;    // GrowthLog::path of the data folder, computed once
    MonoTime now;
    WallTime wallNow; // the moment written to the log
};

// One tick's growth step: records the footprints, judges growth while the memory pressure is at or
// above max(40, limit - 20), reports each newly flagged leader once for as long as its group keeps
// running, and returns the flags the monitor keeps as its growing-memory map.
std::map<pid_t, MemoryGrowthTracker::Growth> updateGrowingMemory(MemoryGrowthTracker& tracker,
                                                                 std::set<pid_t>& reportedGrowth,
                                                                 const GrowthTickInput& input);

} // namespace sorv
