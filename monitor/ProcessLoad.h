#pragma once

#include <sys/types.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

namespace sorv {

// One listed row of the panel: an app group under its leader, or the CPU temperature row.
// Rows are matched by `id` alone.
struct ProcessLoad {
    static constexpr pid_t temperatureRowID = std::numeric_limits<std::int32_t>::min();

    pid_t id = 0;
    std::string displayName;
    std::optional<std::string> icon; // a theme icon name or a file path
    double cpuPercent = 0;
    std::optional<std::uint64_t> memoryBytes; // present only on rows listed for their memory
    std::optional<std::uint64_t> footprintBytes;
    std::optional<std::string> appURL; // the owning application's bundle or desktop entry path
    bool isNotResponding = false;
    bool isApp = false;
    std::optional<std::uint64_t> startTime;
    std::optional<std::uint64_t> growthBytes;
    std::optional<std::int64_t> growthMinutes;
    std::optional<double> temperatureCelsius;

    bool isTemperatureRow() const { return id == temperatureRowID; }
    bool isMemoryRow() const { return memoryBytes.has_value(); }
};

// The action a row's countdown will carry out.
enum class PendingAction { kill, restart };

// What came of pausing a row.
enum class PauseOutcome {
    paused,         // at least one member stopped
    nothingStopped, // no member could be stopped: nothing changed
    // Nothing was stopped because the watchdog could not be told of it (its file could not be written or
    // it could not be started): a Sorv that died would leave the processes stopped for good.
    refused,
};

} // namespace sorv
