#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace sorv::test {

// A private session bus (a real dbus-daemon) on which a stand-in for systemd's user manager records
// the transient units it is asked to start. While it lives, DBUS_SESSION_BUS_ADDRESS points at it.
class FakeServiceManager {
public:
    struct TransientUnit {
        std::string name;
        std::vector<std::uint32_t> pids;
    };

    FakeServiceManager();
    ~FakeServiceManager();
    FakeServiceManager(const FakeServiceManager&) = delete;
    FakeServiceManager& operator=(const FakeServiceManager&) = delete;

    // False when no bus could be started here (no dbus-daemon).
    bool isRunning() const;
    std::optional<TransientUnit> waitForUnit(std::chrono::milliseconds timeout);

private:
    struct State;
    std::unique_ptr<State> state_;
};

} // namespace sorv::test
