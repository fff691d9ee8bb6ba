// /proc/meminfo.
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
    if (const auto level = procfiles::memoryStatusLevel(text)) {
        FUZZ_CHECK(*level >= 0 && *level <= 100);
    }
    (void)procfiles::swapInUse(text);
    // Any two amounts give a level within 0 to 100, whatever their size.
    std::uint64_t numbers[2] = {};
    // A short input fills only the leading bytes and leaves the rest zero, so even an empty one
    // gives two defined amounts.
    std::memcpy(numbers, data, std::min(size, sizeof numbers));
    const std::string meminfo = "MemTotal:       " + std::to_string(numbers[0]) + " kB\nMemFree: 1 kB\n" +
                                "MemAvailable:   " + std::to_string(numbers[1]) +
                                " kB\nSwapTotal: " + std::to_string(numbers[0]) +
                                " kB\nSwapFree: " + std::to_string(numbers[1]) + " kB\n";
    const auto level = procfiles::memoryStatusLevel(meminfo);
    // A zero total must give no level, and any other total must give one, even when MemAvailable
    // is the larger of the two.
    FUZZ_CHECK(numbers[0] == 0 ? !level : level && *level >= 0 && *level <= 100);
    // The same amounts serve as SwapTotal and SwapFree: 8 and 3 count as in use, 3 and 3 or 3 and
    // 8 do not.
    FUZZ_CHECK(procfiles::swapInUse(meminfo) == (numbers[0] > numbers[1]));
    return 0;
}
