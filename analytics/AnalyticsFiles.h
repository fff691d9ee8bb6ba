#pragma once

#include "support/AnalyticsProperties.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The analytics client's files in the data folder, as text: what a start reads and what the client
// writes. Every reader bounds what it parses by size and nesting first; text beyond the bounds gives
// nothing, and the client sets the file aside.
namespace sorv::analyticsFiles {

// One line per queued event, {"seq":N,"event":{...}}, and {"gone_before":N} once every event below N has
// been sent or has given way.
inline constexpr const char* queueFileName = "analytics-queue.log";
// What earlier versions kept: the whole queue as one JSON array.
inline constexpr const char* legacyQueueFileName = "analytics-queue.json";
// {"distinct_id":"...","super_properties":{...}}
inline constexpr const char* stateFileName = "analytics-state.json";

// The queue holds at most ten thousand events of well under a kilobyte, twice over before the log is
// written anew; the state a few properties.
inline constexpr std::int64_t maxQueueBytes = std::int64_t{64} << 20;
inline constexpr std::int64_t maxStateBytes = std::int64_t{1} << 20;
// An event nests three levels (line, event, properties, and "$set" within them).
inline constexpr int maxNesting = 16;

struct State {
    std::string distinctId; // empty when the file holds none
    AnalyticsProperties superProperties;
    bool operator==(const State&) const = default;
};

// Nothing when the text is no JSON object, or is larger or nests deeper than any state. Values of other
// kinds than an event carries are left out.
std::optional<State> parseState(std::string_view text);
std::string formatState(const State& state);

struct QueuedEvent {
    std::uint64_t sequence = 0;
    std::string event; // the event's JSON text
    bool operator==(const QueuedEvent&) const = default;
};

struct QueueLog {
    std::vector<QueuedEvent> events; // in rising sequence
    std::uint64_t goneBefore = 0;    // the highest the log recorded
    bool cutShort = false;           // the text does not end its last line, as a write cut short leaves it
    std::size_t damagedLines = 0;    // ended lines that are neither an event in sequence nor a mark
};

// Nothing when the text is larger, or a line nests deeper, than any log the client writes.
std::optional<QueueLog> parseQueueLog(std::string_view text);
std::string eventLine(std::uint64_t sequence, std::string_view event);
std::string goneBeforeLine(std::uint64_t sequence);

struct LegacyQueue {
    std::vector<std::string> events; // JSON texts, oldest first
    std::size_t damagedItems = 0;    // items that are no event
};

// Nothing when the text is no JSON array, or is larger or nests deeper than any queue.
std::optional<LegacyQueue> parseLegacyQueue(std::string_view text);

} // namespace sorv::analyticsFiles
