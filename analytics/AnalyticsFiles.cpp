/*
 * Reads and writes the analytics client's stored text, turning JSON into plain structs and back.
 * The state and the legacy queue are each parsed as one document, so a syntax error loses the
 * whole text. The queue log is parsed line by line, so a malformed line costs only itself. Event
 * objects pass through as JSON text: they are checked for a string "event" name and written out
 * again, not unpacked. Nothing here touches the disk or keeps state between calls.
 */
#include "analytics/AnalyticsFiles.h"

#include "support/JsonNesting.h"

#include <nlohmann/json.hpp>

#include <limits>

namespace sorv::analyticsFiles {

namespace {

using Json = nlohmann::json;

// Text that is not UTF-8 (a process name, say) is replaced rather than thrown at.
std::string dumped(const Json& value) {
    // Indent -1 gives compact text, and line breaks inside strings come out escaped, so a dumped
    // event always fits on one line of the queue log.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<Json> parsedWithin(std::string_view text, std::int64_t maxBytes) {
    // Both bounds are tested before the parser runs, so oversized or deeply nested text never
    // reaches it. A text of exactly maxBytes still passes.
    if (static_cast<std::int64_t>(text.size()) > maxBytes || !jsonNestsWithin(text, maxNesting)) {
        return std::nullopt;
    }
    // The last argument turns exceptions off; a syntax error comes back as a discarded value
    // instead.
    Json parsed = Json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) {
        return std::nullopt;
    }
    return parsed;
}

bool isEvent(const Json& event) {
    if (!event.is_object()) {
        return false;
    }
    const auto name = event.find("event");
    return name != event.end() && name->is_string();
}

AnalyticsProperties fromJson(const Json& object) {
    AnalyticsProperties properties;
    if (!object.is_object()) {
        return properties;
    }
    for (const auto& [key, value] : object.items()) {
        if (value.is_string()) {
            properties[key] = value.get<std::string>();
        } else if (value.is_boolean()) {
            // The unsigned test must come before the integer one, because the library also counts
            // unsigned numbers as integers. A value above the int64 maximum, such as
            // 9223372036854775808, is dropped rather than wrapped to a negative. Fractions, nulls,
            // arrays and objects match no branch and are left out too.
            properties[key] = value.get<bool>();
        } else if (value.is_number_unsigned()) {
            if (value.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                properties[key] = static_cast<std::int64_t>(value.get<std::uint64_t>());
            }
        } else if (value.is_number_integer()) {
            properties[key] = value.get<std::int64_t>();
        }
    }
    return properties;
}

Json toJson(const AnalyticsProperties& properties) {
    Json object = Json::object();
    for (const auto& [key, value] : properties) {
        object[key] = std::visit([](const auto& v) { return Json(v); }, value);
    }
    return object;
}

} // namespace

std::optional<State> parseState(std::string_view text) {
    const auto document = parsedWithin(text, maxStateBytes);
    if (!document || !document->is_object()) {
        return std::nullopt;
    }
    State state;
    // A missing or wrongly typed field leaves its default, so one bad field does not cost the
    // other.
    if (const auto id = document->find("distinct_id"); id != document->end() && id->is_string()) {
        state.distinctId = id->get<std::string>();
    }
    if (const auto stored = document->find("super_properties"); stored != document->end()) {
        state.superProperties = fromJson(*stored);
    }
    return state;
}

std::string formatState(const State& state) {
    return dumped(
        Json{{"distinct_id", state.distinctId}, {"super_properties", toJson(state.superProperties)}});
}

std::optional<QueueLog> parseQueueLog(std::string_view text) {
    if (static_cast<std::int64_t>(text.size()) > maxQueueBytes) {
        return std::nullopt;
    }
    QueueLog log;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const bool ended = end != std::string_view::npos;
        // Without a newline, end is npos and substr takes all that remains.
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(ended ? end + 1 : text.size());
        if (!ended) {
            log.cutShort = true;
        }
        if (line.empty()) {
            continue;
        }
        // Nesting that is too deep rejects the whole log, unlike a malformed line, which is only
        // counted.
        if (!jsonNestsWithin(line, maxNesting)) {
            return std::nullopt;
        }
        const Json record = Json::parse(line.begin(), line.end(), nullptr, false);
        const auto sequence = record.is_object() ? record.find("seq") : record.end();
        const auto gone = record.is_object() ? record.find("gone_before") : record.end();
        const auto event = record.is_object() ? record.find("event") : record.end();
        // Sequences must rise strictly: of 4, 6, 5 the first two are kept and 5 counts as damaged.
        // Gaps are allowed.
        if (sequence != record.end() && sequence->is_number_unsigned() && event != record.end() &&
            isEvent(*event) &&
            (log.events.empty() || sequence->get<std::uint64_t>() > log.events.back().sequence)) {
            log.events.push_back({sequence->get<std::uint64_t>(), dumped(*event)});
        } else if (gone != record.end() && gone->is_number_unsigned()) {
            // Marks only raise the value, so 8 followed by 3 stays 8. Events below the mark remain
            // in the list.
            log.goneBefore = std::max(log.goneBefore, gone->get<std::uint64_t>());
        } else if (ended) {
            // An unreadable last line without a newline is not counted here, as cutShort already
            // tells of it.
            ++log.damagedLines;
        }
    }
    return log;
}

// The event is spliced in unchecked, so it must already be valid JSON on one line. Sequence 7 with
// {"event":"a"} gives {"seq":7,"event":{"event":"a"}}.
std::string eventLine(std::uint64_t sequence, std::string_view event) {
    return R"({"seq":)" + std::to_string(sequence) + R"(,"event":)" + std::string(event) + "}\n";
}

std::string goneBeforeLine(std::uint64_t sequence) {
    return R"({"gone_before":)" + std::to_string(sequence) + "}\n";
}

std::optional<LegacyQueue> parseLegacyQueue(std::string_view text) {
    const auto document = parsedWithin(text, maxQueueBytes);
    if (!document || !document->is_array()) {
        return std::nullopt;
    }
    LegacyQueue queue;
    for (const Json& event : *document) {
        if (isEvent(event)) {
            queue.events.push_back(dumped(event));
        } else {
            ++queue.damagedItems;
        }
    }
    return queue;
}

} // namespace sorv::analyticsFiles
