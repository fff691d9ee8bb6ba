// The names of the units applications run in, and the desktop ids they stand for.
#include "FuzzCheck.h"
#include "platform/linux/AppUnits.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace sorv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    // No id names another folder or ends a path early.
    for (const std::string& id : appUnits::desktopIdCandidates(text)) {
        FUZZ_CHECK(!id.empty() && id.find('/') == std::string::npos && id.find('\0') == std::string::npos);
    }
    // Any id Sorv puts into a unit name is found in it again, both in the scope Sorv starts an
    // application in and in a service of the desktop's own.
    if (!text.empty() && text.find('/') == std::string_view::npos &&
        text.find('\0') == std::string_view::npos) {
        const std::string escaped = appUnits::escapedUnitPart(text);
        const auto scope = appUnits::desktopIdCandidates("app-sorv-" + escaped + "-4242.scope");
        FUZZ_CHECK(std::find(scope.begin(), scope.end(), text) != scope.end());
        const auto service = appUnits::desktopIdCandidates("app-" + escaped + "@a1b2.service");
        FUZZ_CHECK(!service.empty() && service.front() == text);
    }
    return 0;
}
