#include "monitor/ProcessMonitor.h"
#include "support/ShownText.h"
#include "support/TextFold.h"

#include <QString>

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace sorv {

namespace {

// How many ancestors are asked for an application before giving up.
constexpr int parentWalkDepth = 4;

// The path up to and including the first path element that ends with ".app", exactly as it stands on the
// executable path; empty when none does.
std::string joinedBundlePath(const std::string& executablePath) {
    std::size_t begin = 0;
    while (begin <= executablePath.size()) {
        std::size_t end = executablePath.find('/', begin);
        if (end == std::string::npos) {
            end = executablePath.size();
        }
        if (std::string_view(executablePath.data() + begin, end - begin).ends_with(".app")) {
            return executablePath.substr(0, end);
        }
        begin = end + 1;
    }
    return {};
}

std::optional<std::string> nonEmpty(const std::string& text) {
    return text.empty() ? std::nullopt : std::optional(text);
}

} // namespace

const platform::RunningApplication* ProcessMonitor::ancestorApplication(
    pid_t pid, const std::function<bool(const platform::RunningApplication&)>& accepts) const {
    // A process started from a terminal or a launcher borrows the face of the application above it.
    pid_t current = pid;
    for (int level = 0; level < parentWalkDepth; ++level) {
        const auto parent = sampler_.parentPID(current);
        if (!parent || *parent == 0 || *parent == 1) {
            return nullptr;
        }
        current = *parent;
        if (const auto* app = runningApplication(current); app != nullptr && accepts(*app)) {
            return app;
        }
    }
    return nullptr;
}

const platform::RunningApplication* ProcessMonitor::runningApplication(pid_t pid) const {
    const auto it = std::find_if(runningApps_.begin(), runningApps_.end(),
                                 [pid](const auto& app) { return app.pid == pid; });
    return it == runningApps_.end() ? nullptr : &*it;
}

std::uint64_t ProcessMonitor::knownStartTime(pid_t pid) const {
    if (const auto startTime = readingStartTime(pid)) {
        return *startTime;
    }
    return sampler_.startTime(pid).value_or(0);
}

// The application folder or desktop entry the process's executable belongs to, when the desktop
// knows it as an application.
std::optional<std::string> ProcessMonitor::enclosingApplication(pid_t pid) {
    if (!env_.applications) {
        return std::nullopt;
    }
    std::string path;
    if (const auto executable = sampler_.executablePath(pid)) {
        path = joinedBundlePath(*executable);
    }
    if (path.empty()) {
        // Outside any application folder: the desktop entry of the unit the process runs in.
        path = bundleKey(pid, knownStartTime(pid));
    }
    if (path.empty() || !env_.applications->info(path)) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> ProcessMonitor::owningAppURL(pid_t pid) {
    if (const auto* app = runningApplication(pid); app && app->bundlePath) {
        return app->bundlePath;
    }
    if (auto path = enclosingApplication(pid)) {
        return path;
    }
    const auto* ancestor = ancestorApplication(
        pid, [](const platform::RunningApplication& app) { return app.bundlePath.has_value(); });
    return ancestor != nullptr ? ancestor->bundlePath : std::nullopt;
}

std::optional<std::string> ProcessMonitor::icon(pid_t pid) {
    if (const auto* app = runningApplication(pid); app && !app->icon.empty()) {
        return app->icon;
    }
    if (const auto path = enclosingApplication(pid)) {
        const auto info = env_.applications->info(*path);
        return info ? nonEmpty(info->icon) : std::nullopt;
    }
    const auto* ancestor =
        ancestorApplication(pid, [](const platform::RunningApplication& app) { return !app.icon.empty(); });
    return ancestor != nullptr ? std::optional(ancestor->icon) : std::nullopt;
}

const ProcessMonitor::RowIdentity& ProcessMonitor::rowIdentity(pid_t pid) {
    const std::uint64_t startTime = knownStartTime(pid);
    if (const auto cached = identityCache_.find(pid);
        cached != identityCache_.end() && cached->second.startTime == startTime) {
        return cached->second.identity;
    }
    RowIdentity identity;
    const auto* app = runningApplication(pid);
    // Only the process's own application names it: a shell under a terminal keeps its own name. Made safe
    // here, once, the name is the same in every view and every text given to assistive tools.
    identity.name =
        shownText::safe(app && !app->localizedName.empty() ? app->localizedName : sampler_.name(pid));
    identity.icon = icon(pid);
    identity.appURL = owningAppURL(pid);
    identity.isApp = app != nullptr;
    auto& entry = identityCache_[pid];
    entry = CachedIdentity{startTime, std::move(identity)};
    return entry.identity;
}

std::vector<pid_t> ProcessMonitor::hungAppPIDs() const {
    std::vector<pid_t> hung;
    if (!env_.responsiveness) {
        return hung;
    }
    const auto& paused = pausedPIDs_();
    // `asked` is the process whose windows are asked; `listed` the application its row stands for.
    const auto ask = [&](pid_t asked, pid_t listed) {
        // A stopped application cannot answer, so it is neither asked nor reported as hung. System work is
        // never listed.
        if (asked == ownPID_ || listed == ownPID_ || paused.contains(listed) ||
            std::find(hung.begin(), hung.end(), listed) != hung.end() || isSystemWork(listed)) {
            return;
        }
        if (env_.responsiveness->isUnresponsive(asked)) {
            hung.push_back(listed);
        }
    };
    for (const auto& app : runningApps_) {
        if (app.isRegular) {
            ask(app.pid, app.pid);
        }
    }
    // A process with windows of its own on the screen is an application to the user, whether or not the
    // desktop started it as one; its row is its group's.
    for (const pid_t owner : env_.responsiveness->windowOwners()) {
        ask(owner, groupLeader(owner));
    }
    return hung;
}

pid_t ProcessMonitor::groupLeader(pid_t pid) const {
    if (groupMembers_.contains(pid)) {
        return pid;
    }
    for (const auto& [leader, members] : groupMembers_) {
        if (std::find(members.begin(), members.end(), pid) != members.end()) {
            return leader;
        }
    }
    return pid;
}

std::vector<ProcessLoad> ProcessMonitor::searchResults(const std::string& query, int limit) {
    const std::string trimmed = QString::fromStdString(query).trimmed().toStdString();
    if (trimmed.empty() || limit <= 0) {
        return {};
    }
    // Names are matched as the list shows them, so what the user reads in a row finds it; the query is made
    // safe alike, so that a control pasted into it still meets the name that held it.
    const std::string needle = textfold::folded(shownText::safe(trimmed));

    std::unordered_map<pid_t, double> percents;
    for (const auto& candidate : lastRealCandidates_) {
        percents.emplace(candidate.pid, candidate.percent);
    }
    std::unordered_map<pid_t, pid_t> leaderOf;
    for (const auto& [leader, members] : groupMembers_) {
        for (const pid_t member : members) {
            leaderOf.emplace(member, leader);
        }
    }

    std::vector<Candidate> entries;
    std::unordered_map<pid_t, bool> seenLeaders;
    std::unordered_map<pid_t, SearchName> names;
    std::vector<pid_t> listed;
    if (!publishing_) {
        listed = sampler_.runningPIDs();
    }
    const std::vector<pid_t>& running = publishing_ ? sweptPIDs_ : listed;
    names.reserve(running.size());
    const std::optional<pid_t> watchdog = pauseWatchdog_.processID();
    for (const pid_t pid : running) {
        if (isSystemWorkPID(pid, watchdog)) {
            continue;
        }
        const std::uint64_t startTime = knownStartTime(pid);
        SearchName& known = names[pid];
        if (const auto kept = searchNames_.find(pid);
            kept != searchNames_.end() && startTime != 0 && kept->second.startTime == startTime) {
            known = std::move(kept->second);
        } else {
            const std::string name = sampler_.name(pid);
            known = {startTime, textfold::folded(shownText::safe(name)),
                     isSystemWorkForLife(pid, name, watchdog)};
        }
        if (known.isSystemWork) {
            continue;
        }
        std::string displayName;
        if (const auto cached = identityCache_.find(pid);
            cached != identityCache_.end() && cached->second.startTime == startTime) {
            displayName = cached->second.identity.name;
        } else if (const auto* app = runningApplication(pid); app && !app->localizedName.empty()) {
            displayName = shownText::safe(app->localizedName);
        }
        const bool matches = (!displayName.empty() && textfold::containsFolded(displayName, needle)) ||
                             known.foldedName.find(needle) != std::string::npos;
        if (!matches) {
            continue;
        }
        const auto group = leaderOf.find(pid);
        const pid_t leader = group == leaderOf.end() ? pid : group->second;
        if (!seenLeaders.emplace(leader, true).second) {
            continue;
        }
        const auto percent = percents.find(leader);
        entries.push_back({leader, percent == percents.end() ? 0.0 : percent->second});
    }

    searchNames_ = std::move(names);

    std::sort(entries.begin(), entries.end(), [](const Candidate& a, const Candidate& b) {
        return a.percent != b.percent ? a.percent > b.percent : a.pid < b.pid;
    });
    if (entries.size() > static_cast<std::size_t>(limit)) {
        entries.resize(static_cast<std::size_t>(limit));
    }
    std::vector<ProcessLoad> rows;
    rows.reserve(entries.size());
    for (const auto& entry : entries) {
        rows.push_back(realRow(entry.pid, entry.percent, std::nullopt, false, false));
    }
    return rows;
}

} // namespace sorv
