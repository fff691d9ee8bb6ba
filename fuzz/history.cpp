// The history files (cpu-history.json, system-history.json).
#include "FuzzCheck.h"
#include "monitor/CPUHistory.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto snapshot = CPUHistoryStore::decode(text);
    if (!snapshot) {
        return 0;
    }
    // What was read is written as text that reads back the same.
    if (const auto encoded = CPUHistoryStore::encode(*snapshot)) {
        FUZZ_CHECK(CPUHistoryStore::decode(*encoded) == *snapshot);
    }
    // A tracker made of it keeps only what a tracker could have written, and goes on recording from
    // whatever minute, count and sum it holds.
    CPUHistoryTracker tracker(*snapshot);
    const auto kept = tracker.snapshot(0);
    FUZZ_CHECK(kept.entries.size() <= snapshot->entries.size());
    for (const auto& entry : kept.entries) {
        FUZZ_CHECK(CPUHistoryTracker::accepts(entry));
    }
    if (const auto encoded = CPUHistoryStore::encode(kept)) {
        const auto again = CPUHistoryStore::decode(*encoded);
        FUZZ_CHECK(again && CPUHistoryTracker(*again).snapshot(0) == kept);
    }
    std::vector<CPUHistoryTracker::Sample> samples;
    for (const auto& entry : kept.entries) {
        samples.push_back({entry.pid, 12.5});
    }
    const auto startTimes = [&](pid_t pid) -> std::optional<std::uint64_t> {
        for (const auto& entry : kept.entries) {
            if (entry.pid == pid) {
                return entry.startTime;
            }
        }
        return std::nullopt;
    };
    const std::int64_t minute = 29'000'000;
    const WallTime now{std::chrono::minutes(minute)};
    tracker.record(samples, startTimes, now);
    for (const auto& entry : kept.entries) {
        const auto series = tracker.series(entry.pid, entry.startTime, now);
        FUZZ_CHECK(series && series->back());
        // A track whose open minute is this one goes on summing it; any other starts this minute afresh.
        const bool goesOn = entry.firstBucket + static_cast<std::int64_t>(entry.values.size()) == minute;
        const double expected = goesOn ? (entry.sum + 12.5) / static_cast<double>(entry.count + 1) : 12.5;
        FUZZ_CHECK(*series->back() == expected);
    }
    return 0;
}
