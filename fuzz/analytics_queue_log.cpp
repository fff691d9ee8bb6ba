// analytics-queue.log: one line per queued event, and the marks of events gone.
#include "FuzzCheck.h"
#include "analytics/AnalyticsFiles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto log = analyticsFiles::parseQueueLog(text);
    if (!log) {
        return 0;
    }
    for (std::size_t i = 1; i < log->events.size(); ++i) {
        FUZZ_CHECK(log->events[i - 1].sequence < log->events[i].sequence);
    }
    // The log as the client writes it anew reads back the same, whole and undamaged.
    std::string written = log->goneBefore > 0 ? analyticsFiles::goneBeforeLine(log->goneBefore) : "";
    for (const auto& event : log->events) {
        written += analyticsFiles::eventLine(event.sequence, event.event);
    }
    const auto again = analyticsFiles::parseQueueLog(written);
    FUZZ_CHECK(again);
    FUZZ_CHECK(again->events == log->events);
    FUZZ_CHECK(again->goneBefore == log->goneBefore);
    FUZZ_CHECK(!again->cutShort && again->damagedLines == 0);
    return 0;
}
