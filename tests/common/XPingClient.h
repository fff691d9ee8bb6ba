#pragma once

#include "common/ChildProcesses.h"

#include <cstdint>
#include <string>
#include <vector>

namespace sorv::test {

// One test X client (tests/programs/PingClient.cpp) on a test's X server, with the pings it answered read
// back from its log.
class XPingClient {
public:
    // `program` is the client's path; `folder` a temporary folder for its log.
    XPingClient(ChildProcesses& children, const std::string& program, const std::string& display,
                const std::string& folder, bool takesPings = true);

    // Whether the client started and mapped its window.
    bool isUp() const { return window != 0; }
    int pingsAnswered() const;
    // The stamps of the answered pings, in the order they came.
    std::vector<std::uint32_t> stamps() const;
    // Spins until the client has answered `count` pings in all; false once the deadline passes.
    bool waitForPings(int count) const;

    pid_t pid = 0;
    std::uint32_t window = 0;

private:
    std::string log_;
};

} // namespace sorv::test
