#pragma once

#include "platform/ProcessTable.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

namespace sorv::platform {

// The process table read from procfs. Made and used on one thread.
//
// A process's start time is the kernel's start time in clock ticks since boot (field 22 of stat), which
// restarts at every boot. Because start times are stored and compared after a restart, the 24-bit hash of
// the boot's id (sys/kernel/random/boot_id, read once) fills the top bits:
//     startTime = (bootHash << 40) | (ticks & (2^40 - 1))
// 40 bits of ticks last centuries at any usual tick rate; a collision needs two boots whose ids share a
// 24-bit hash and a pid started at the very same tick in both.
class ProcfsProcessTable final : public ProcessTable {
public:
    explicit ProcfsProcessTable(std::string procRoot = "/proc");

    std::vector<pid_t> runningPIDs() const override;
    // Also nothing for a zombie.
    std::optional<ProcessUsage> usage(pid_t pid) const override;
    std::optional<std::string> executablePath(pid_t pid) const override;
    std::optional<std::string> name(pid_t pid) const override;
    std::optional<pid_t> parentPID(pid_t pid) const override;
    // Also nothing for a zombie: it has ended, only its parent has not collected it.
    std::optional<std::uint64_t> startTime(pid_t pid) const override;

private:
    struct KnownProcess;

    bool swapInUse() const;
    std::uint64_t foldedStartTime(std::uint64_t ticks) const;
    KnownProcess* listed(pid_t pid) const;

    std::string root_;
    std::string meminfoPath_;
    std::uint64_t bootHash_ = 0;
    double secondsPerTick_ = 0.01;
    std::uint64_t pageSize_ = 4096;
    uid_t userID_ = 0;
    bool isRoot_ = false;

    // One process life as the latest listing saw it: procfs gives each new process a new folder inode.
    struct KnownProcess {
        ino_t inode = 0;
        bool isKernelThread = false;
        std::uint64_t startTicks = 0;
        // The hash of the name under which the folder was found to be the user's; none until then.
        std::optional<std::uint64_t> ownName;
        std::uint64_t listing = 0;
    };
    mutable std::unordered_map<pid_t, KnownProcess> known_;
    mutable std::uint64_t listing_ = 0;

    mutable bool swapInUse_ = false;
    mutable std::chrono::steady_clock::time_point swapCheckedAt_{};
    mutable bool swapChecked_ = false;
};

} // namespace sorv::platform
