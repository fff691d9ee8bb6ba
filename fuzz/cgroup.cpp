// /proc/PID/cgroup: the unit a process runs in.
#include "FuzzCheck.h"
#include "platform/linux/AppUnits.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace sorv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (const auto path = appUnits::unitPathIn(text)) {
        const std::string_view unit = appUnits::lastElement(*path);
        FUZZ_CHECK(unit.ends_with(".scope") || unit.ends_with(".service"));
        FUZZ_CHECK(text.find(*path) != std::string_view::npos);
    }
    // A unit under the unified hierarchy is found in its path, whatever comes after it.
    if (text.find('\n') == std::string_view::npos) {
        const std::string unit = "/user.slice/user-1000.slice/user@1000.service/app.slice/app-x-1.scope";
        const std::string cgroup = "0::" + unit + "/" + std::string(text) + "\n";
        const auto path = appUnits::unitPathIn(cgroup);
        FUZZ_CHECK(path);
        FUZZ_CHECK(path->size() >= unit.size() && path->starts_with(unit));
    }
    return 0;
}
