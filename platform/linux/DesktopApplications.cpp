/*
 * Maps processes to desktop applications through the systemd unit named in their cgroup, and
 * launches applications from their desktop entries. A sweep in runningApplications() feeds every
 * listed process to follow(), which reads procfs only for what it does not yet know, then groups
 * the processes by unit and picks a leader for each. Unit names become entry paths through
 * entryPathForUnit() and entryPathForId(), and entry paths become names and icons through info().
 * The sweep counter ties these together: a process record counts as current only while it bears
 * the latest number, and applicationPathFor() relies on that before it reads procfs itself.
 */
#include "platform/linux/DesktopApplications.h"

#include "platform/linux/AppUnits.h"
#include "platform/linux/CleanChild.h"
#include "platform/linux/ProcFiles.h"

#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdlib>
#include <string_view>
#include <tuple>
#include <utility>

namespace sorv::platform {

using appUnits::desktopIdCandidates;
using appUnits::escapedUnitPart;
using appUnits::lastElement;
using appUnits::unitPathIn;

namespace {

// unique_ptr skips its deleter for a null pointer, so g_object_unref never gets one from here.
struct GObjectUnref {
    void operator()(gpointer object) const { g_object_unref(object); }
};
template <typename T> using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
    void operator()(GError* error) const { g_error_free(error); }
};
using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

// Reads to the end of the file in chunks, as procfs does not announce a file's size in advance. A
// failed read, for instance because the process has just ended, discards what was read and gives
// nothing; an empty file gives an empty string.
std::optional<std::string> readSmallFile(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return std::nullopt;
    }
    std::string text;
    char buffer[1024];
    for (;;) {
        const ssize_t count = ::read(fd, buffer, sizeof buffer);
        if (count < 0 && errno == EINTR) {
            continue;
        }
        if (count < 0) {
            ::close(fd);
            return std::nullopt;
        }
        if (count == 0) {
            break;
        }
        text.append(buffer, static_cast<size_t>(count));
    }
    ::close(fd);
    return text;
}

// Picks the process folders out of a procfs listing: "4242" gives 4242, while zero and negative
// numbers are refused.
std::optional<pid_t> pidFromName(std::string_view name) {
    pid_t pid = 0;
    return procfiles::parseNumber(name, pid) && pid > 0 ? std::optional(pid) : std::nullopt;
}

// A relative $HOME is passed over in favour of the user database. Empty when neither knows a
// folder, which callers must check before appending to it.
std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] == '/') {
        return home;
    }
    if (const passwd* entry = ::getpwuid(::getuid()); entry != nullptr && entry->pw_dir != nullptr) {
        return entry->pw_dir;
    }
    return {};
}

// Sorv blocks its termination signals in every thread and raises its open-file limit; a launched
// application inherits neither.
void cleanLaunchedChild(gpointer) {
    becomeCleanChild();
}

// `launched` is the vector that open() passes as user data; it must outlive the launch call, which
// reports the pids through here.
void noteLaunchedPid(GDesktopAppInfo*, GPid pid, gpointer launched) {
    static_cast<std::vector<pid_t>*>(launched)->push_back(pid);
}

// A launched process starts in Sorv's own unit. Like a desktop shell, move it into a scope of its
// own named after its entry: otherwise it would count as part of Sorv's application, and would be
// stopped together with Sorv's unit. Best effort: without a systemd session nothing happens.
void moveIntoOwnScope(pid_t pid, const std::string& desktopId) {
    GError* rawError = nullptr;
    const GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &rawError));
    // Takes ownership at once, so that the error is freed on the early return too.
    const GErrorPtr error(rawError);
    if (!bus) {
        return;
    }
    // Follows the app-<launcher>-<id>-<random>.scope pattern, so a later sweep can trace the scope
    // back to its entry. An escaped id "foo" and pid 4242 give "app-sorv-foo-4242.scope"; the pid
    // keeps two instances of one application apart.
    const std::string unit = "app-sorv-" + escapedUnitPart(desktopId) + "-" + std::to_string(pid) + ".scope";
    GVariantBuilder properties;
    g_variant_builder_init(&properties, G_VARIANT_TYPE("a(sv)"));
    const guint32 pids[] = {static_cast<guint32>(pid)};
    g_variant_builder_add(
        &properties, "(sv)", "PIDs",
        g_variant_new_fixed_array(G_VARIANT_TYPE_UINT32, pids, std::size(pids), sizeof(guint32)));
    // Lets systemd unload the scope even after a failure, instead of keeping the failed unit
    // around.
    g_variant_builder_add(&properties, "(sv)", "CollectMode", g_variant_new_string("inactive-or-failed"));
    GVariantBuilder auxiliary;
    // Stays empty, but the signature of StartTransientUnit demands the array.
    g_variant_builder_init(&auxiliary, G_VARIANT_TYPE("a(sa(sv))"));
    // No reply is awaited: the launch must not wait on the service manager.
    g_dbus_connection_call(bus.get(), "org.freedesktop.systemd1", "/org/freedesktop/systemd1",
                           "org.freedesktop.systemd1.Manager", "StartTransientUnit",
                           g_variant_new("(ssa(sv)a(sa(sv)))", unit.c_str(), "fail", &properties, &auxiliary),
                           nullptr, G_DBUS_CALL_FLAGS_NO_AUTO_START, -1, nullptr, nullptr, nullptr);
    // The call above only queues its message. This blocks until the message is written out, not
    // until systemd has acted on it.
    g_dbus_connection_flush_sync(bus.get(), nullptr, nullptr);
}

// "/usr/share/applications/foo.desktop" gives "foo"; a name without the suffix is kept whole.
std::string desktopIdOfPath(std::string_view path) {
    std::string_view name = lastElement(path);
    if (name.ends_with(".desktop")) {
        name.remove_suffix(std::string_view(".desktop").size());
    }
    return std::string(name);
}

} // namespace

DesktopApplications::DesktopApplications(std::string procRoot, std::vector<std::string> dataFolders,
                                         std::shared_ptr<const ProcfsProcessTable> processTable)
    : procRoot_(std::move(procRoot)), dataFolders_(std::move(dataFolders)),
      processTable_(std::move(processTable)) {}

DesktopApplications::~DesktopApplications() = default;

// The order is the precedence: entryPathForId() stops at the first folder that has the entry, so
// the user's own folder must come first.
std::vector<std::string> DesktopApplications::defaultDataFolders() {
    std::vector<std::string> folders;
    if (const char* home = std::getenv("XDG_DATA_HOME"); home != nullptr && home[0] == '/') {
        folders.emplace_back(home);
    } else if (const std::string base = homeFolder(); !base.empty()) {
        folders.push_back(base + "/.local/share");
    }
    const char* dirs = std::getenv("XDG_DATA_DIRS");
    // An empty variable counts as unset.
    std::string_view list = dirs != nullptr && dirs[0] != '\0' ? dirs : "/usr/local/share:/usr/share";
    while (!list.empty()) {
        const size_t colon = list.find(':');
        const std::string_view folder = list.substr(0, colon);
        list.remove_prefix(colon == std::string_view::npos ? list.size() : colon + 1);
        // Empty and relative elements are dropped: "/a::b:/c" gives "/a" and "/c".
        if (folder.starts_with('/')) {
            folders.emplace_back(folder);
        }
    }
    return folders;
}

// Answers from the latest sweep where it saw the process, including the answer that it belongs to
// no application. Any other pid is looked up afresh, and the process is not recorded, since only
// follow() writes process records.
std::optional<std::string> DesktopApplications::applicationPathFor(pid_t pid) {
    // The latest sweep has just read the unit of each process it saw.
    if (const auto known = processes_.find(pid); known != processes_.end() && known->second.sweep == sweep_) {
        const auto& unit = known->second.unit;
        return unit ? std::optional(unit->entryPath) : std::nullopt;
    }
    const auto cgroup = readSmallFile(procRoot_ + "/" + std::to_string(pid) + "/cgroup");
    if (!cgroup) {
        return std::nullopt;
    }
    const auto unitPath = unitPathIn(*cgroup);
    if (!unitPath) {
        return std::nullopt;
    }
    return entryPathForUnit(std::string(lastElement(*unitPath)));
}

// Only a listing of this very moment will do: an older one would miss the processes started since.
bool DesktopApplications::listsFromTable() const {
    constexpr auto freshFor = std::chrono::seconds(1);
    // Each listing serves one sweep at most; a second sweep within the same second lists procfs
    // itself.
    return processTable_ && processTable_->listingCount() != usedListing_ &&
           std::chrono::steady_clock::now() - processTable_->listingTime() < freshFor;
}

std::vector<RunningApplication> DesktopApplications::runningApplications() {
    // Must come before any follow(), which stamps the records with this number.
    ++sweep_;
    if (listsFromTable()) {
        usedListing_ = processTable_->listingCount();
        processTable_->forEachListed([this](const ProcfsProcessTable::ListedProcess& process) {
            follow(process.pid, process.inode, process.startTicks);
        });
    } else {
        DIR* const folder = ::opendir(procRoot_.c_str());
        if (folder == nullptr) {
            // The records stay, but under an older sweep number, so applicationPathFor() no longer
            // trusts them.
            return {};
        }
        while (const dirent* entry = ::readdir(folder)) {
            if (const auto pid = pidFromName(entry->d_name)) {
                follow(*pid, entry->d_ino, std::nullopt);
            }
        }
        ::closedir(folder);
    }
    // Whatever this sweep did not stamp has ended, or could not be read.
    std::erase_if(processes_, [this](const auto& entry) { return entry.second.sweep != sweep_; });

    // The keys view strings owned by the records' units, and the values point at the records
    // themselves, so processes_ must not change from here to the end of the function.
    std::unordered_map<std::string_view, std::pair<pid_t, const Process*>> oldest;
    for (const auto& [pid, process] : processes_) {
        if (!process.unit) {
            continue;
        }
        const auto [slot, added] = oldest.try_emplace(process.unit->cgroupPath, pid, &process);
        const auto& [leader, leading] = slot->second;
        // Start times can tie, so the lower pid decides: of pids 40 and 31, both started at tick
        // 500, 31 leads. Without it the leader would depend on the map's iteration order.
        if (!added && std::tie(process.startTime, pid) < std::tie(leading->startTime, leader)) {
            slot->second = {pid, &process};
        }
    }
    std::vector<std::pair<pid_t, const Process*>> leaders;
    leaders.reserve(oldest.size());
    for (const auto& [unit, leader] : oldest) {
        leaders.push_back(leader);
    }
    std::sort(leaders.begin(), leaders.end(), [](const auto& a, const auto& b) {
        return std::tie(a.second->startTime, a.first) < std::tie(b.second->startTime, b.first);
    });
    std::vector<RunningApplication> applications;
    applications.reserve(leaders.size());
    for (const auto& [pid, process] : leaders) {
        const auto entry = info(process->unit->entryPath);
        if (!entry) {
            continue;
        }
        applications.push_back(RunningApplication{pid, process->unit->entryPath, entry->localizedName,
                                                  entry->icon, entry->isRegular});
    }
    return applications;
}

// Each path is loaded once. Failures are remembered as well, so a file that is no application is
// not parsed again on every sweep.
std::optional<ApplicationInfo> DesktopApplications::info(const std::string& applicationPath) {
    if (const auto cached = infos_.find(applicationPath); cached != infos_.end()) {
        return cached->second;
    }
    std::optional<ApplicationInfo> result;
    if (const GObjectPtr<GDesktopAppInfo> entry(
            g_desktop_app_info_new_from_filename(applicationPath.c_str()));
        entry) {
        ApplicationInfo found;
        const char* name = g_app_info_get_name(G_APP_INFO(entry.get()));
        found.localizedName = name != nullptr ? name : "";
        // The type checks accept null, so an entry without an icon passes through both branches
        // and leaves the field as it was.
        if (GIcon* icon = g_app_info_get_icon(G_APP_INFO(entry.get())); G_IS_THEMED_ICON(icon)) {
            const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
            if (names != nullptr && names[0] != nullptr) {
                found.icon = names[0];
            }
        } else if (G_IS_FILE_ICON(icon)) {
            // The path is a fresh allocation to be freed here, and null for a file that has no
            // local path.
            if (char* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon))); path != nullptr) {
                found.icon = path;
                g_free(path);
            }
        }
        found.isRegular = !g_desktop_app_info_get_nodisplay(entry.get());
        result = std::move(found);
    }
    infos_.emplace(applicationPath, result);
    return result;
}

// True once the launch itself succeeded; whether the move into a scope worked does not count.
bool DesktopApplications::open(const std::string& applicationPath) {
    const GObjectPtr<GDesktopAppInfo> entry(g_desktop_app_info_new_from_filename(applicationPath.c_str()));
    if (!entry) {
        return false;
    }
    std::vector<pid_t> launched;
    GError* rawError = nullptr;
    // This variant of the launch takes a child setup function and reports pids. Where GLib starts
    // the application by D-Bus activation it ignores both, and the loop below has nothing to move.
    const bool started = g_desktop_app_info_launch_uris_as_manager(
        entry.get(), nullptr, nullptr, G_SPAWN_SEARCH_PATH, cleanLaunchedChild, nullptr, noteLaunchedPid,
        &launched, &rawError);
    const GErrorPtr error(rawError);
    if (!started) {
        return false;
    }
    for (const pid_t pid : launched) {
        moveIntoOwnScope(pid, desktopIdOfPath(applicationPath));
    }
    return true;
}

// Stamps a known process, or reads a new one. The start time is passed in when the process table
// already has it, and read from stat otherwise.
void DesktopApplications::follow(pid_t pid, ino_t inode, std::optional<unsigned long long> startTime) {
    const auto known = processes_.find(pid);
    // Procfs gives every new process a new folder inode, so an unchanged inode spares the reads.
    if (known != processes_.end() && known->second.inode == inode) {
        known->second.sweep = sweep_;
        return;
    }
    const std::string processFolder = procRoot_ + "/" + std::to_string(pid);
    if (!startTime) {
        const auto stat = readSmallFile(processFolder + "/stat");
        const auto fields = stat ? procfiles::parseStat(*stat) : std::nullopt;
        if (!fields) {
            // Left unstamped, so that an older record under this pid goes at the end of the sweep.
            return;
        }
        startTime = fields->startTicks;
    }
    // Procfs may also give a living process a new inode, once it has dropped the old one from its
    // cache. The same pid with the same start time is the same life, so its unit is kept and only
    // the inode is renewed.
    if (known != processes_.end() && known->second.startTime == *startTime) {
        known->second.inode = inode;
        known->second.sweep = sweep_;
        return;
    }
    // Replaces the record of an earlier process with the same pid. A null unit is stored too,
    // which spares processes outside any application another read.
    processes_.insert_or_assign(pid, Process{inode, *startTime, appUnitOf(processFolder), sweep_});
}

// Null when the cgroup cannot be read, names no application unit, or names one without a desktop
// entry.
std::shared_ptr<const DesktopApplications::AppUnit>
DesktopApplications::appUnitOf(const std::string& processFolder) {
    const auto cgroup = readSmallFile(processFolder + "/cgroup");
    if (!cgroup) {
        return nullptr;
    }
    auto unitPath = unitPathIn(*cgroup);
    if (!unitPath) {
        return nullptr;
    }
    auto entryPath = entryPathForUnit(std::string(lastElement(*unitPath)));
    if (!entryPath) {
        return nullptr;
    }
    return std::make_shared<const AppUnit>(AppUnit{std::move(*unitPath), std::move(*entryPath)});
}

// A dash both separates the launcher from the id and may occur in the id, so a unit name can have
// several readings; the first one with an entry wins.
std::optional<std::string> DesktopApplications::entryPathForUnit(const std::string& unitName) {
    for (const std::string& id : desktopIdCandidates(unitName)) {
        if (auto path = entryPathForId(id)) {
            return path;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopApplications::entryPathForId(const std::string& id) {
    // The slot starts out as nothing and stays so if the search fails, so a missing id is searched
    // for once only. The call to info() below touches another map and leaves the slot valid.
    const auto [slot, added] = entryPaths_.try_emplace(id);
    if (!added) {
        return slot->second;
    }
    // The first entry found for an id hides the others, even when it is no application.
    for (const std::string& folder : dataFolders_) {
        std::string path = folder + "/applications/" + id + ".desktop";
        if (::access(path.c_str(), F_OK) == 0) {
            if (info(path)) {
                slot->second = std::move(path);
            }
            break;
        }
    }
    return slot->second;
}

} // namespace sorv::platform
