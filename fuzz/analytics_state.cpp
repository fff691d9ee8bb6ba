// analytics-state.json: the distinct id and the super properties.
#include "FuzzCheck.h"
#include "analytics/AnalyticsFiles.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

using namespace sorv;

// Checks a round trip: the state parsed from the input, formatted and parsed again, must equal
// itself. Input that yields no state leaves nothing to compare and passes.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const auto state = analyticsFiles::parseState(text);
    if (!state) {
        return 0;
    }
    const std::string written = analyticsFiles::formatState(*state);
    FUZZ_CHECK(analyticsFiles::parseState(written) == *state);
    return 0;
}
