#pragma once

#include "monitor/LoadZone.h"
#include "support/Clock.h"

#include <sys/types.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace sorv {

// Five hours of per-minute percentages per key: an app group's leader pid in the per-application
// history, or one of the two system keys in the system history. A track belongs to one process
// instance: its key together with the start time it began with.
class CPUHistoryTracker {
public:
    static constexpr std::size_t length = 300; // minutes kept

    struct Sample {
        pid_t pid = 0;
        double percent = 0;
    };
    using Series = std::array<std::optional<double>, length>; // oldest minute first
    using StartTimeLookup = std::function<std::optional<std::uint64_t>(pid_t)>;

    // The file form of a tracker.
    struct Snapshot {
        struct Entry {
            std::int32_t pid = 0;
            std::uint64_t startTime = 0;
            std::int64_t firstBucket = 0;
            std::vector<std::int16_t> values; // tenths of a percent; -1 for a minute without data
            double sum = 0;
            std::int64_t count = 0;
            bool operator==(const Entry&) const = default;
        };
        std::vector<Entry> entries;
        bool operator==(const Snapshot&) const = default;
    };

    // The keys of the system history's tracks. They live in a tracker of their own, so they never
    // meet a real pid.
    static constexpr pid_t systemKey(LoadMetric metric) { return metric == LoadMetric::cpu ? 1 : 2; }

    // Whole minutes since 1970-01-01 00:00 UTC.
    static std::int64_t minuteNumber(WallTime moment);

    CPUHistoryTracker() = default;
    // Entries that could not have been written by a tracker (too many values, minute numbers outside
    // the calendar, counts or sums no minute can hold) are dropped; the others are kept.
    explicit CPUHistoryTracker(const Snapshot& snapshot);
    // Whether the constructor keeps the entry.
    static bool accepts(const Snapshot::Entry& entry);

    // Adds one batch of samples at `now`. A non-empty batch drops the tracks of keys it lacks.
    void record(std::span<const Sample> samples, const StartTimeLookup& startTime, WallTime now);

    // Nothing when the key has no track or its track began with another start time (none given
    // counts as 0); else the last `length` minutes up to `now`, the last one the running average of
    // the open minute. Never changes the tracker.
    std::optional<Series> series(pid_t key, std::optional<std::uint64_t> startTime, WallTime now) const;

    // The tracks whose peak reaches `minPeak` percent.
    Snapshot snapshot(double minPeak) const;

private:
    struct Track {
        std::uint64_t startTime = 0;
        std::int64_t firstBucket = 0;
        std::vector<float> values; // closed minutes, oldest first; NaN for a minute without data
        double sum = 0;            // of the open minute
        std::int64_t count = 0;    // of the open minute

        std::int64_t openMinute() const { return firstBucket + static_cast<std::int64_t>(values.size()); }
        void advance(std::int64_t target);
    };

    std::map<pid_t, Track> tracks_;
};

// Reading and writing the history files "<name>.json" in Sorv's data folder. A file that cannot be read
// is set aside with one line on stderr; a save that fails says so once on stderr, naming the file.
namespace CPUHistoryStore {

inline constexpr std::string_view cpuHistoryName = "cpu-history";
inline constexpr std::string_view systemHistoryName = "system-history";

// Five hours of a few hundred tracks take well under a megabyte; a larger file is damaged and not read.
inline constexpr std::int64_t maxFileBytes = std::int64_t{16} << 20;

// The file's path; creates the folder on the way. Empty when there is no folder.
std::string path(const std::string& folder, std::string_view name);

// Nothing for text that is no JSON object with an "entries" array, or that nests deeper than a history
// ever does. An entry with a member missing, of the wrong type or outside its width is left out (and
// counted in `leftOut` when given); the other entries are kept.
std::optional<CPUHistoryTracker::Snapshot> decode(std::string_view json, std::size_t* leftOut = nullptr);
// Nothing when a sum is not a finite number. Text that would be longer than `maxBytes` leaves out the
// oldest entries (the earliest first minute, then the lowest pid) until it is not.
std::optional<std::string> encode(const CPUHistoryTracker::Snapshot& snapshot,
                                  std::int64_t maxBytes = maxFileBytes);

// The empty tracker when the file is missing, unreadable, larger than maxFileBytes or no history. A file
// that exists but cannot be used whole is set aside beside itself ("<name>.json.damaged"), keeping the
// entries that could be used.
CPUHistoryTracker load(const std::string& folder, std::string_view name);
// Replaces the file whole with the tracks that reached half a percent, never more than load() takes. False
// when nothing was saved (no folder, a sum that is no number, a full disk): the previous file is then left
// byte for byte as it was.
bool save(const CPUHistoryTracker& tracker, const std::string& folder, std::string_view name);

} // namespace CPUHistoryStore

// The tick's system sample: the raw (unsmoothed) host busy share and the memory pressure.
void recordSystemHistory(CPUHistoryTracker& systemHistory, double rawBusyPercent, double memoryPressure,
                         WallTime now);

// Saves both histories when a minute or more has passed since `lastSave`, and moves `lastSave` to
// `now`. True when it was due (whether or not the writes succeeded).
bool saveHistoriesIfDue(const CPUHistoryTracker& cpuHistory, const CPUHistoryTracker& systemHistory,
                        const std::string& folder, MonoTime& lastSave, MonoTime now);

} // namespace sorv
