// /proc/PID/statm.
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
    (void)procfiles::parseStatm(text);
    // Numbers taken from the input, written as the kernel writes them, read back the same.
    std::uint64_t numbers[3] = {};
    // Three numbers take 24 bytes; what a shorter input does not fill stays zero.
    std::memcpy(numbers, data, std::min(size, sizeof numbers));
    const std::string line = std::to_string(numbers[0]) + " " + std::to_string(numbers[1]) + " " +
                             std::to_string(numbers[2]) + " 12 0 345 0\n";
    const auto pages = procfiles::parseStatm(line);
    // Resident and shared are the second and third columns: 9, 5 and 2 from the input must give
    // resident 5 and shared 2. Values up to the largest 64-bit number have to survive too.
    FUZZ_CHECK(pages && pages->resident == numbers[1] && pages->shared == numbers[2]);
    return 0;
}
