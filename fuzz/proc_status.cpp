// /proc/PID/status: its "Key:   value kB" lines.
#include "FuzzCheck.h"
#include "platform/linux/ProcFiles.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using namespace sorv::platform;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    (void)procfiles::keyedValue(text, "VmSwap");
    // A line added after any text is found, unless an earlier line already holds the key.
    if (text.find("VmSwap") == std::string_view::npos) {
        const std::string status = std::string(text) + "\nVmSwap:\t    4711 kB\nThreads:\t1\n";
        FUZZ_CHECK(procfiles::keyedValue(status, "VmSwap") == 4711u);
    }
    return 0;
}
