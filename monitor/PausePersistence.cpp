/*
 * Stores the stopped processes in the user defaults and continues them at a later launch.
 * persistStopped turns the monitor's map into entries of pid and start time, writes them, and
 * passes the same pids to the watchdog; resumeLeftoverPaused reads the entries back, sends SIGCONT
 * to those that still match, and clears the lists. The start time links the two halves, since a
 * pid alone may belong to another process by then. Lists that cannot be read whole are moved
 * aside.
 */
#include "monitor/PausePersistence.h"

#include "monitor/PauseWatchdog.h"
#include "support/SetAside.h"

#include <signal.h>

#include <algorithm>
#include <charconv>
#include <limits>

namespace sorv::pausePersistence {

namespace {

// The whole text must be the number: "12x", " 12", "+12" and a value too large for the type all
// give nothing.
template <typename Number> std::optional<Number> parseDecimal(std::string_view text) {
    Number value{};
    const char* const end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (error != std::errc() || stop != end || text.empty()) {
        return std::nullopt;
    }
    return value;
}

std::vector<std::string_view> splitDroppingEmpty(std::string_view text, char separator) {
    std::vector<std::string_view> pieces;
    while (!text.empty()) {
        const std::size_t at = text.find(separator);
        const std::string_view piece = text.substr(0, at);
        if (!piece.empty()) {
            pieces.push_back(piece);
        }
        if (at == std::string_view::npos) {
            break;
        }
        text.remove_prefix(at + 1);
    }
    return pieces;
}

// To kill, 0 and negative values name process groups or every process, and 1 is init.
bool mayContinue(pid_t pid, pid_t ownPID) {
    return pid >= 2 && pid != ownPID;
}

// Why a stored list cannot be read whole; nothing when every one of its items reads (an empty list too). A
// value Qt stored under a type of its own holds no list at all.
std::optional<std::string> damage(const platform::UserDefaults& defaults, const char* key,
                                  std::size_t unreadable, std::string_view what) {
    if (defaults.holdsTypedValue(key)) {
        return std::string("it holds no list");
    }
    if (unreadable == 0) {
        return std::nullopt;
    }
    return std::to_string(unreadable) + " of its " + std::string(what) + " cannot be read";
}

// A stored list that could not be read whole is kept beside its key rather than dropped.
void removeOrSetAside(platform::UserDefaults& defaults, const char* key,
                      const std::optional<std::string>& why) {
    if (!why) {
        defaults.remove(key);
        return;
    }
    const std::string aside = setAside::asideName(key);
    defaults.moveValue(key, aside);
    setAside::report(std::string("the setting ") + key, aside, *why);
}

} // namespace

// "4242:98765" gives pid 4242 and start time 98765; "4242" alone or a third piece gives nothing.
std::optional<PausedEntry> parseEntry(std::string_view text) {
    const std::vector<std::string_view> pieces = splitDroppingEmpty(text, ':');
    if (pieces.size() != 2) {
        return std::nullopt;
    }
    const auto pid = parseDecimal<std::int32_t>(pieces[0]);
    const auto startTime = parseDecimal<std::uint64_t>(pieces[1]);
    if (!pid || !startTime) {
        return std::nullopt;
    }
    return PausedEntry{static_cast<pid_t>(*pid), *startTime};
}

std::string formatEntry(const PausedEntry& entry) {
    return std::to_string(entry.pid) + ":" + std::to_string(entry.startTime);
}

// Values are read as 64 bits so that 5000000000 is recognised as a number no pid can hold and
// skipped, while "abc" empties the whole result.
std::vector<pid_t> parseLegacyPIDs(const std::vector<std::string>& values) {
    std::vector<pid_t> pids;
    for (const std::string& value : values) {
        const auto number = parseDecimal<std::int64_t>(value);
        if (!number) {
            return {};
        }
        if (*number >= std::numeric_limits<std::int32_t>::min() &&
            *number <= std::numeric_limits<std::int32_t>::max()) {
            pids.push_back(static_cast<pid_t>(*number));
        }
    }
    return pids;
}

std::vector<pid_t> stoppedMembers(const std::map<pid_t, std::vector<pid_t>>& stoppedPIDs) {
    std::vector<pid_t> pids;
    for (const auto& [leader, members] : stoppedPIDs) {
        for (const pid_t pid : members) {
            if (pid > 0) {
                pids.push_back(pid);
            }
        }
    }
    return pids;
}

void persistStopped(const std::map<pid_t, std::vector<pid_t>>& stoppedPIDs,
                    const platform::ProcessTable& processes, platform::UserDefaults& defaults,
                    PauseWatchdog& watchdog) {
    const std::vector<pid_t> pids = stoppedMembers(stoppedPIDs);
    std::vector<std::string> entries;
    entries.reserve(pids.size());
    for (const pid_t pid : pids) {
        const auto usage = processes.usage(pid);
        entries.push_back(formatEntry({pid, usage ? usage->startTime : 0}));
    }
    // An empty map goes through the same steps: the stored list becomes empty, and the watchdog
    // stops and removes its file.
    defaults.setStringList(pausedProcessesKey, entries);
    defaults.sync();
    // A file that could not be written still lists every process a pause stopped: each pause has the
    // watchdog's file list its processes before it stops them, and a failed write leaves the file as it was.
    watchdog.sync(pids);
}

void resumeLeftoverPaused(platform::UserDefaults& defaults, const platform::ProcessTable& processes,
                          platform::ProcessSignals& signalSender, pid_t ownPID) {
    std::size_t damaged = 0;
    for (const std::string& text : defaults.stringList(pausedProcessesKey)) {
        const std::optional<PausedEntry> entry = parseEntry(text);
        // Only text that does not parse counts as damage; an entry with start time 0 or a refused
        // pid reads well and is merely skipped.
        damaged += entry ? 0 : 1;
        if (!entry || entry->startTime == 0 || !mayContinue(entry->pid, ownPID)) {
            continue;
        }
        const auto usage = processes.usage(entry->pid);
        // A differing start time means the pid has passed to another process, which must not be
        // continued.
        if (usage && usage->startTime == entry->startTime) {
            signalSender.send(entry->pid, SIGCONT);
        }
    }
    // The list is cleared only after the signals, so that a run that ends midway still leaves it
    // for the next launch.
    removeOrSetAside(defaults, pausedProcessesKey, damage(defaults, pausedProcessesKey, damaged, "entries"));

    const std::vector<std::string> legacy = defaults.stringList(legacyPausedPIDsKey);
    const std::vector<pid_t> legacyPIDs = parseLegacyPIDs(legacy);
    for (const pid_t pid : legacyPIDs) {
        if (mayContinue(pid, ownPID)) {
            signalSender.send(pid, SIGCONT);
        }
    }
    // parseLegacyPIDs returns an empty list for a single bad value, so the bad ones are counted
    // afresh here; an integer outside the pid range is not among them.
    const auto notNumbers = std::count_if(legacy.begin(), legacy.end(), [](const std::string& value) {
        return !parseDecimal<std::int64_t>(value);
    });
    removeOrSetAside(defaults, legacyPausedPIDsKey,
                     damage(defaults, legacyPausedPIDsKey, static_cast<std::size_t>(notNumbers), "values"));
    defaults.sync();
}

} // namespace sorv::pausePersistence
