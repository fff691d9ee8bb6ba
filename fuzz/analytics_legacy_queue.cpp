// analytics-queue.json: the whole queue as one JSON array, as earlier versions kept it.
#include "FuzzCheck.h"
#include "analytics/AnalyticsFiles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sorv;

// Joins the events parsed from the input into a new array, which must parse to the same events.
// Input the parser refuses ends the run early.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto queue = analyticsFiles::parseLegacyQueue(text);
    if (!queue) {
        return 0;
    }
    std::string written = "[";
    for (std::size_t i = 0; i < queue->events.size(); ++i) {
        written += (i > 0 ? "," : "") + queue->events[i];
    }
    written += "]";
    const auto again = analyticsFiles::parseLegacyQueue(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->events == queue->events);
    // Only kept events were written, so this holds even if the input had damaged items.
    FUZZ_CHECK(again->damagedItems == 0);
    return 0;
}
