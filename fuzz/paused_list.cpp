// The list of paused processes kept in the settings, and its older form of bare pids.
#include "FuzzCheck.h"
#include "monitor/PausePersistence.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto entry = pausePersistence::parseEntry(text)) {
        const std::string written = pausePersistence::formatEntry(*entry);
        FUZZ_CHECK(pausePersistence::parseEntry(written) == *entry);
    }
    // The input's lines as the older list's values.
    std::vector<std::string> values;
    std::string_view rest = text;
    while (!rest.empty()) {
        const std::size_t end = rest.find('\n');
        values.emplace_back(rest.substr(0, end));
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    }
    const std::vector<pid_t> pids = pausePersistence::parseLegacyPIDs(values);
    FUZZ_CHECK(pids.size() <= values.size());
    std::vector<std::string> again;
    for (const pid_t pid : pids) {
        again.push_back(std::to_string(pid));
    }
    FUZZ_CHECK(pausePersistence::parseLegacyPIDs(again) == pids);
    return 0;
}
