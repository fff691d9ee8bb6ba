#pragma once

#include "platform/ProcessTable.h"
#include "platform/linux/KeptProcFile.h"
#include "platform/linux/ProcFiles.h"

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace sorv::platform {

class PidPath; // "<root>/<pid>/<file>" built without allocating

// The process table read from procfs. Made and used on one thread.
//
// On procfs, each listed process's stat and statm (and status, while the system swaps) stay open from
// its first reading to the listing that no longer shows it, within a share of the descriptor limit:
// the kernel's path walk and open cost as much as its reading.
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

    // One process life as a listing saw it, kernel threads included.
    struct ListedProcess {
        pid_t pid = 0;
        ino_t inode = 0;              // of its procfs folder
        std::uint64_t startTicks = 0; // field 22 of stat, as the kernel counts it
    };
    // Counts the listings made so far, so that others can tell a new one.
    std::uint64_t listingCount() const { return listing_; }
    std::chrono::steady_clock::time_point listingTime() const { return listedAt_; }
    // Every process of the latest listing, in no particular order.
    template <class Visit> void forEachListed(Visit&& visit) const {
        for (const auto& [pid, process] : known_) {
            visit(ListedProcess{pid, process.inode, process.startTicks});
        }
    }

private:
    struct KnownProcess;
    struct OpenFiles;

    bool swapInUse() const;
    std::uint64_t foldedStartTime(std::uint64_t ticks) const;
    KnownProcess* listed(pid_t pid) const;
    std::optional<procfiles::StatFields> readStat(KnownProcess& known, PidPath& path) const;
    const KeptProcFile* keptFile(KnownProcess& known, KeptProcFile OpenFiles::*member, PidPath& path,
                                 std::string_view name) const;
    void closeFiles(KnownProcess& known) const;
    bool hasRoomFor(std::size_t files) const;

    std::string root_;
    std::string meminfoPath_;
    std::uint64_t bootHash_ = 0;
    double secondsPerTick_ = 0.01;
    std::uint64_t pageSize_ = 4096;
    uid_t userID_ = 0;
    bool isRoot_ = false;

    // The files kept open for one process; all of one process life.
    struct OpenFiles {
        KeptProcFile stat;
        KeptProcFile statm;
        KeptProcFile status;
        std::size_t count() const {
            return std::size_t{stat.isOpen()} + std::size_t{statm.isOpen()} + std::size_t{status.isOpen()};
        }
    };

    // One process life as the latest listing saw it: procfs gives each new process a new folder inode.
    struct KnownProcess {
        ino_t inode = 0;
        bool isKernelThread = false;
        std::uint64_t startTicks = 0;
        // The hash of the name under which the folder was found to be the user's; none until then.
        std::optional<std::uint64_t> ownName;
        std::uint64_t listing = 0;
        OpenFiles files;
    };
    mutable std::unordered_map<pid_t, KnownProcess> known_;
    mutable std::uint64_t listing_ = 0;
    mutable std::chrono::steady_clock::time_point listedAt_{};

    bool keepsFiles_ = false; // only procfs binds a descriptor to a process
    mutable std::size_t keptFiles_ = 0;
    mutable std::size_t fileBudget_ = 0;

    mutable bool swapInUse_ = false;
    mutable std::chrono::steady_clock::time_point swapCheckedAt_{};
    mutable bool swapChecked_ = false;
};

} // namespace sorv::platform
