// /proc/stat: the machine's CPU counters.
#include "FuzzCheck.h"
#include "platform/linux/ProcFiles.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

using namespace sorv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)procfiles::parseCpuTicks(text);
    // Counters written as the kernel writes them read back as they were summed.
    std::uint64_t v[8] = {};
    std::memcpy(v, data, std::min(size, sizeof v));
    std::string line = "cpu ";
    for (const std::uint64_t value : v) {
        line += " " + std::to_string(value);
    }
    // The cpu0 line carries counters of its own, so a parser that added them in would report user
    // one too high.
    line += " 0 0\ncpu0 1 2 3 4 5 6 7 8 0 0\nintr 1\n";
    const auto ticks = procfiles::parseCpuTicks(line);
    FUZZ_CHECK(ticks);
    FUZZ_CHECK(ticks->user == v[0] && ticks->nice == v[1]);
    // With v holding 1 to 8, system is 3 + 6 + 7 + 8 = 24 and idle is 4 + 5 = 9. The sums here
    // wrap at 64 bits, and the parsed ones have to agree even then.
    FUZZ_CHECK(ticks->system == v[2] + v[5] + v[6] + v[7] && ticks->idle == v[3] + v[4]);
    return 0;
}
