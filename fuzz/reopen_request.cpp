// What a second launch sends over the reopen socket.
#include "FuzzCheck.h"
#include "app/SingleInstance.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray received(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QByteArray request("reopen\n");
    const auto judged = SingleInstance::judgeRequest(received);
    FUZZ_CHECK((judged == SingleInstance::Request::reopen) == received.startsWith(request));
    FUZZ_CHECK((judged == SingleInstance::Request::partial) ==
               (request.startsWith(received) && received != request));
    // Bytes that arrive a few at a time are judged the same in the end, and a refusal is final.
    bool refused = false;
    for (qsizetype n = 0; n <= std::min<qsizetype>(received.size(), 2 * request.size()); ++n) {
        const auto step = SingleInstance::judgeRequest(received.left(n));
        FUZZ_CHECK(!refused || step == SingleInstance::Request::refused);
        refused = step == SingleInstance::Request::refused;
        if (step == SingleInstance::Request::reopen) {
            FUZZ_CHECK(judged == SingleInstance::Request::reopen);
            break;
        }
    }
    return 0;
}
