// /proc/PID/stat.
#include "FuzzCheck.h"
#include "platform/linux/ProcFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace sorv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto fields = procfiles::parseStat(text)) {
        const auto name = procfiles::statName(text);
        // A line may parse without yielding a name, so the hashes are compared only where statName
        // gives one.
        FUZZ_CHECK(!name || fields->nameHash == procfiles::fnv1a(*name));
    }
    // Whatever a process names itself, its name and fields are read back from the line the kernel writes.
    const std::string line = "4242 (" + std::string(text) +
                             ") S 17 4242 4242 0 -1 4194560 55 0 0 0 1234 567 0 0 20 0 1 0 987654 1 2 3\n";
    // The text may hold parentheses, spaces or newlines of its own: "a) R 1" makes the line "4242
    // (a) R 1) S 17 ...". State S and parent 17 are still expected, so the name has to end at the
    // last closing parenthesis.
    const auto fields = procfiles::parseStat(line);
    FUZZ_CHECK(fields);
    FUZZ_CHECK(fields->state == 'S' && fields->parent == 17 && fields->flags == 4194560);
    FUZZ_CHECK(fields->userTicks == 1234 && fields->systemTicks == 567 && fields->startTicks == 987654);
    FUZZ_CHECK(procfiles::statName(line) == text);
    FUZZ_CHECK(fields->nameHash == procfiles::fnv1a(text));
    return 0;
}
