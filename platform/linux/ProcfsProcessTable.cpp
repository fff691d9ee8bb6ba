#include "platform/linux/ProcfsProcessTable.h"

#include "platform/linux/ProcFiles.h"

#include <dirent.h>
#include <linux/magic.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <unordered_map>

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstring>
#include <memory>

namespace sorv::platform {

// "<root>/<pid>/" in a stack buffer, with one file name appended at a time.
class PidPath {
public:
    PidPath(const std::string& root, pid_t pid) {
        if (pid <= 0 || root.size() + 32 >= sizeof buffer_) {
            return;
        }
        std::memcpy(buffer_, root.data(), root.size());
        char* at = buffer_ + root.size();
        *at++ = '/';
        at = std::to_chars(at, buffer_ + sizeof buffer_, pid).ptr;
        *at++ = '/';
        base_ = static_cast<std::size_t>(at - buffer_);
        *at = '\0';
        valid_ = true;
    }
    bool valid() const { return valid_; }
    // The folder itself, with its trailing slash.
    const char* folder() {
        buffer_[base_] = '\0';
        return buffer_;
    }
    const char* file(std::string_view name) {
        if (base_ + name.size() + 1 > sizeof buffer_) {
            return "";
        }
        std::memcpy(buffer_ + base_, name.data(), name.size());
        buffer_[base_ + name.size()] = '\0';
        return buffer_;
    }

private:
    char buffer_[PATH_MAX];
    std::size_t base_ = 0;
    bool valid_ = false;
};

namespace {

constexpr std::uint64_t kernelThreadFlag = 0x00200000; // PF_KTHREAD
constexpr std::uint64_t tickMask = (std::uint64_t{1} << 40) - 1;
constexpr std::string_view deletedSuffix = " (deleted)";
constexpr std::size_t kernelNameLimit = 15; // the kernel keeps 15 bytes of a process name
constexpr auto swapRecheckInterval = std::chrono::seconds(2);
// Descriptors left to the rest of the program: at least this many, and at least a quarter of the limit.
constexpr std::size_t leastSpareDescriptors = 256;

std::optional<procfiles::StatFields> readStatByPath(PidPath& path) {
    char buffer[1024];
    const auto text = procfiles::readOnce(path.file("stat"), buffer, sizeof buffer);
    if (!text) {
        return std::nullopt;
    }
    return procfiles::parseStat(*text);
}

// The descriptors kept files may take under the current limit.
std::size_t descriptorBudget() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return 0;
    }
    const auto soft = static_cast<std::size_t>(std::min<rlim_t>(limit.rlim_cur, 1 << 20));
    const std::size_t spare = std::max(leastSpareDescriptors, soft / 4);
    return soft > spare ? soft - spare : 0;
}

bool isZombie(const procfiles::StatFields& fields) {
    return fields.state == 'Z' || fields.state == 'X';
}

std::optional<std::string_view> readLink(const char* path, char* buffer, std::size_t capacity) {
    const ssize_t n = ::readlink(path, buffer, capacity);
    if (n < 1) {
        return std::nullopt;
    }
    std::string_view target(buffer, static_cast<std::size_t>(n));
    if (target.ends_with(deletedSuffix)) {
        target.remove_suffix(deletedSuffix.size());
    }
    return target;
}

std::uint64_t hash24(std::string_view text) {
    const std::uint64_t hash = procfiles::fnv1a(text);
    return (hash ^ (hash >> 24) ^ (hash >> 48)) & 0xFFFFFF;
}

// The inode of the process's folder when the folder belongs to the user; nothing otherwise.
std::optional<ino_t> ownFolder(PidPath& path, uid_t user) {
    struct stat owner {};
    if (::stat(path.folder(), &owner) != 0 || owner.st_uid != user) {
        return std::nullopt;
    }
    return owner.st_ino;
}

} // namespace

ProcfsProcessTable::ProcfsProcessTable(std::string procRoot) : root_(std::move(procRoot)) {
    while (root_.size() > 1 && root_.back() == '/') {
        root_.pop_back();
    }
    // Without a boot id the hash stays 0: start times then still tell processes of one boot apart.
    if (const auto bootID = procfiles::readTrimmed(root_ + "/sys/kernel/random/boot_id")) {
        bootHash_ = hash24(*bootID);
    }
    if (const long ticks = ::sysconf(_SC_CLK_TCK); ticks > 0) {
        secondsPerTick_ = 1.0 / static_cast<double>(ticks);
    }
    if (const long page = ::sysconf(_SC_PAGESIZE); page > 0) {
        pageSize_ = static_cast<std::uint64_t>(page);
    }
    meminfoPath_ = root_ + "/meminfo";
    userID_ = ::geteuid();
    isRoot_ = userID_ == 0;

    struct statfs volume {};
    keepsFiles_ = ::statfs(root_.c_str(), &volume) == 0 && volume.f_type == PROC_SUPER_MAGIC;
    fileBudget_ = keepsFiles_ ? descriptorBudget() : 0;
}

std::vector<pid_t> ProcfsProcessTable::runningPIDs() const {
    std::vector<pid_t> pids;
    const std::unique_ptr<DIR, int (*)(DIR*)> folder(::opendir(root_.c_str()), &::closedir);
    if (!folder) {
        return pids;
    }
    // A pid whose folder inode is unchanged is the same process, so whether it is a kernel thread is
    // read once per process life.
    ++listing_;
    listedAt_ = std::chrono::steady_clock::now();
    while (const dirent* entry = ::readdir(folder.get())) {
        pid_t pid = 0;
        if (!procfiles::parseNumber(std::string_view(entry->d_name), pid) || pid <= 0) {
            continue;
        }
        auto known = known_.find(pid);
        if (known == known_.end() || known->second.inode != entry->d_ino) {
            if (known != known_.end()) {
                closeFiles(known->second);
            }
            PidPath path(root_, pid);
            char buffer[1024];
            KeptProcFile stat =
                keepsFiles_ && hasRoomFor(1) ? KeptProcFile(path.file("stat")) : KeptProcFile();
            const auto text = stat.isOpen() ? stat.readOnce(buffer, sizeof buffer)
                                            : procfiles::readOnce(path.file("stat"), buffer, sizeof buffer);
            const auto fields = text ? procfiles::parseStat(*text) : std::nullopt;
            if (!fields) {
                continue;
            }
            KnownProcess process;
            process.inode = entry->d_ino;
            process.isKernelThread = (fields->flags & kernelThreadFlag) != 0;
            process.startTicks = fields->startTicks;
            // The stat just read is this very process's; kept for the processes whose readings it serves,
            // it spares their first reading an open.
            if (stat.isOpen() && !process.isKernelThread && (isRoot_ || stat.owner() == userID_)) {
                process.files.stat = std::move(stat);
                ++keptFiles_;
            }
            known = known_.insert_or_assign(pid, std::move(process)).first;
        }
        known->second.listing = listing_;
        if (!known->second.isKernelThread) {
            pids.push_back(pid);
        }
    }
    for (auto it = known_.begin(); it != known_.end();) {
        if (it->second.listing == listing_) {
            ++it;
            continue;
        }
        closeFiles(it->second);
        it = known_.erase(it);
    }
    // The limit may have been lowered while running: the rest of the program needs its descriptors more.
    if (keepsFiles_) {
        fileBudget_ = descriptorBudget();
        for (auto it = known_.begin(); keptFiles_ > fileBudget_ && it != known_.end(); ++it) {
            closeFiles(it->second);
        }
    }
    return pids;
}

std::optional<ProcessUsage> ProcfsProcessTable::usage(pid_t pid) const {
    PidPath path(root_, pid);
    if (!path.valid()) {
        return std::nullopt;
    }
    // The folder belongs to the process's effective user. Without privileges a process changes that
    // user only by running a set-user-ID program, which renames it: so "the user's" holds for the
    // listed process while its name stays. "Another's" is asked again at every reading, since a
    // privileged process may drop to the user.
    KnownProcess* const known = listed(pid);
    const bool trusted = isRoot_ || (known && known->ownName);
    std::optional<ino_t> checkedFolder;
    if (!trusted) {
        checkedFolder = ownFolder(path, userID_);
        if (!checkedFolder) {
            return std::nullopt;
        }
    }
    const auto fields = known ? readStat(*known, path) : readStatByPath(path);
    if (!fields || isZombie(*fields)) {
        return std::nullopt;
    }
    if (known && !isRoot_) {
        const bool isListedProcess = fields->startTicks == known->startTicks;
        if (trusted && (!isListedProcess || *known->ownName != fields->nameHash)) {
            known->ownName.reset();
            checkedFolder = ownFolder(path, userID_);
            if (!checkedFolder) {
                return std::nullopt;
            }
        }
        if (checkedFolder == known->inode && isListedProcess) {
            known->ownName = fields->nameHash;
        }
    }

    char buffer[512];
    const KeptProcFile* const keptStatm =
        known ? keptFile(*known, &OpenFiles::statm, path, "statm") : nullptr;
    const auto statm = keptStatm ? keptStatm->readOnce(buffer, sizeof buffer)
                                 : procfiles::readOnce(path.file("statm"), buffer, sizeof buffer);
    if (!statm) {
        return std::nullopt;
    }
    const auto pages = procfiles::parseStatm(*statm);
    if (!pages) {
        return std::nullopt;
    }

    ProcessUsage usage;
    usage.cpuTime = static_cast<double>(fields->userTicks + fields->systemTicks) * secondsPerTick_;
    usage.footprint = (pages->resident > pages->shared ? pages->resident - pages->shared : 0) * pageSize_;
    usage.startTime = foldedStartTime(fields->startTicks);

    if (swapInUse()) {
        char status[8192];
        const KeptProcFile* const keptStatus =
            known ? keptFile(*known, &OpenFiles::status, path, "status") : nullptr;
        const auto text = keptStatus ? keptStatus->readAll(status, sizeof status)
                                     : procfiles::readAll(path.file("status"), status, sizeof status);
        if (text) {
            usage.footprint += procfiles::keyedValue(*text, "VmSwap").value_or(0) * 1024;
        }
    }
    return usage;
}

std::optional<std::string> ProcfsProcessTable::executablePath(pid_t pid) const {
    PidPath path(root_, pid);
    if (!path.valid()) {
        return std::nullopt;
    }
    char buffer[PATH_MAX];
    const auto target = readLink(path.file("exe"), buffer, sizeof buffer);
    if (!target) {
        return std::nullopt;
    }
    return procfiles::validUtf8(*target);
}

std::optional<std::string> ProcfsProcessTable::name(pid_t pid) const {
    PidPath path(root_, pid);
    if (!path.valid()) {
        return std::nullopt;
    }
    // A kept stat file holds the same name, and spares opening comm.
    char buffer[1024];
    std::optional<std::string_view> read;
    if (const KnownProcess* known = listed(pid); known && known->files.stat.isOpen()) {
        if (const auto text = known->files.stat.readOnce(buffer, sizeof buffer)) {
            read = procfiles::statName(*text);
        }
    }
    if (!read) {
        read = procfiles::readOnce(path.file("comm"), buffer, sizeof buffer);
        if (read && read->ends_with('\n')) {
            read->remove_suffix(1);
        }
    }
    if (!read) {
        return std::nullopt;
    }
    const std::string_view comm = *read;
    if (comm.empty()) {
        return std::nullopt;
    }
    if (comm.size() == kernelNameLimit) {
        // The kernel cut the name; the executable's file name gives it whole.
        char link[PATH_MAX];
        if (const auto target = readLink(path.file("exe"), link, sizeof link)) {
            const std::size_t slash = target->rfind('/');
            const std::string_view base =
                slash == std::string_view::npos ? *target : target->substr(slash + 1);
            if (base.starts_with(comm)) {
                return procfiles::validUtf8(base);
            }
        }
    }
    return procfiles::validUtf8(comm);
}

std::optional<pid_t> ProcfsProcessTable::parentPID(pid_t pid) const {
    PidPath path(root_, pid);
    if (!path.valid()) {
        return std::nullopt;
    }
    const auto fields = readStatByPath(path);
    if (!fields) {
        return std::nullopt;
    }
    return fields->parent;
}

std::optional<std::uint64_t> ProcfsProcessTable::startTime(pid_t pid) const {
    PidPath path(root_, pid);
    if (!path.valid()) {
        return std::nullopt;
    }
    const auto fields = readStatByPath(path);
    if (!fields || isZombie(*fields)) {
        return std::nullopt;
    }
    return foldedStartTime(fields->startTicks);
}

// The listed process's stat, through its kept file once there is one. A stat file is kept when it shows
// the start of the listed process: then it is that process's, and stays so.
std::optional<procfiles::StatFields> ProcfsProcessTable::readStat(KnownProcess& known, PidPath& path) const {
    char buffer[1024];
    if (known.files.stat.isOpen()) {
        if (const auto text = known.files.stat.readOnce(buffer, sizeof buffer)) {
            return procfiles::parseStat(*text);
        }
        // The process has ended; its pid may name another one by now.
        closeFiles(known);
        return readStatByPath(path);
    }
    if (!keepsFiles_ || !hasRoomFor(1)) {
        return readStatByPath(path);
    }
    KeptProcFile stat(path.file("stat"));
    const auto text = stat.isOpen() ? stat.readOnce(buffer, sizeof buffer) : std::nullopt;
    const auto fields = text ? procfiles::parseStat(*text) : std::nullopt;
    if (fields && fields->startTicks == known.startTicks) {
        known.files.stat = std::move(stat);
        ++keptFiles_;
    }
    return fields;
}

// Another file of the listed process, kept once its stat is. Opened by path, it could belong to a new
// process under the same pid; it belongs to the listed one when the kept stat still answers after the
// open, since a pid is not given again while its process has not been reaped.
const KeptProcFile* ProcfsProcessTable::keptFile(KnownProcess& known, KeptProcFile OpenFiles::*member,
                                                 PidPath& path, std::string_view name) const {
    KeptProcFile& kept = known.files.*member;
    if (!kept.isOpen() && known.files.stat.isOpen() && hasRoomFor(1)) {
        KeptProcFile file(path.file(name));
        char buffer[1024];
        if (file.isOpen() && known.files.stat.readOnce(buffer, sizeof buffer)) {
            kept = std::move(file);
            ++keptFiles_;
        }
    }
    return kept.isOpen() ? &kept : nullptr;
}

void ProcfsProcessTable::closeFiles(KnownProcess& known) const {
    keptFiles_ -= known.files.count();
    known.files = OpenFiles{};
}

bool ProcfsProcessTable::hasRoomFor(std::size_t files) const {
    return keptFiles_ + files <= fileBudget_;
}

ProcfsProcessTable::KnownProcess* ProcfsProcessTable::listed(pid_t pid) const {
    const auto known = known_.find(pid);
    return known == known_.end() ? nullptr : &known->second;
}

std::uint64_t ProcfsProcessTable::foldedStartTime(std::uint64_t ticks) const {
    return (bootHash_ << 40) | (ticks & tickMask);
}

// Reading status costs more than the rest of a reading, so it is read only while some memory is
// swapped out; the answer is kept for a moment, so that one sweep reads meminfo once.
bool ProcfsProcessTable::swapInUse() const {
    const auto now = std::chrono::steady_clock::now();
    if (swapChecked_ && now - swapCheckedAt_ < swapRecheckInterval) {
        return swapInUse_;
    }
    swapChecked_ = true;
    swapCheckedAt_ = now;
    swapInUse_ = false;
    char buffer[8192];
    if (const auto text = procfiles::readAll(meminfoPath_.c_str(), buffer, sizeof buffer)) {
        swapInUse_ = procfiles::swapInUse(*text);
    }
    return swapInUse_;
}

} // namespace sorv::platform
