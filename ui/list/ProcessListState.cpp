/*
 * Merges the monitor's rows, or the search results, into the rows on screen, and runs the timed
 * kill and restart actions on them. Each merge goes through sync: live gathers candidates,
 * setDisplayed stores the result, settleRowActions brings the per-row sets in line, and changed
 * tells the listener. An action travels from startCountdown through repeated countdownTick calls
 * to finish, then through exitPoll to endExitWait, which merges again. The row ids in killed_,
 * countdowns_ and departed_ tie the two halves together, as they decide which rows a merge holds
 * on to or leaves out.
 */
#include "ui/list/ProcessListState.h"

#include <QString>

#include <algorithm>
#include <utility>

namespace sorv {
namespace {

// Order counts but figures do not: the same ids in another sequence are a layout change, new CPU
// values alone are not.
bool sameIDs(const std::vector<ProcessLoad>& a, const std::vector<ProcessLoad>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](const ProcessLoad& x, const ProcessLoad& y) { return x.id == y.id; });
}

bool contains(const std::vector<ProcessLoad>& rows, pid_t id) {
    return std::any_of(rows.begin(), rows.end(), [id](const ProcessLoad& row) { return row.id == id; });
}

// While the pointer is over the list a row keeps what names it and takes only the figures that move.
ProcessLoad refreshed(const ProcessLoad& shown, const ProcessLoad& candidate) {
    ProcessLoad row;
    row.id = shown.id;
    row.displayName = shown.displayName;
    row.icon = shown.icon;
    row.cpuPercent = candidate.cpuPercent;
    row.memoryBytes = candidate.memoryBytes;
    row.footprintBytes = candidate.footprintBytes;
    row.appURL = shown.appURL;
    row.isNotResponding = candidate.isNotResponding;
    row.isApp = shown.isApp;
    row.temperatureCelsius = candidate.temperatureCelsius;
    return row;
}

} // namespace

ProcessListState::ProcessListState(ProcessRowSource& source, Environment environment)
    : source_(source), env_(std::move(environment)), alive_(std::make_shared<ProcessListState*>(this)) {
    if (!env_.clock) {
        // The shared clock is not owned here, so the deleter does nothing.
        env_.clock = std::shared_ptr<const Clock>(&SystemClock::shared(), [](const Clock*) {});
    }
    // A constant generation means that no countdown is ever cancelled by a panel close.
    if (!env_.closeGeneration) {
        env_.closeGeneration = [] { return std::int64_t{0}; };
    }
    // Without a cursor test, sync drops the hover flag each time and the rows never freeze.
    if (!env_.cursorIsOverContent) {
        env_.cursorIsOverContent = [] { return false; };
    }
}

ProcessListState::~ProcessListState() = default;

void ProcessListState::later(std::chrono::milliseconds delay, std::function<void()> work) {
    // Without a scheduler the work is dropped, so a countdown would stay at its first number.
    if (!env_.schedule) {
        return;
    }
    // Capturing a weak pointer, not a shared one, keeps waiting work from prolonging the life of
    // alive_, which ends with this object.
    env_.schedule(delay, [alive = std::weak_ptr(alive_), work = std::move(work)] {
        if (alive.lock()) {
            work();
        }
    });
}

void ProcessListState::changed(bool orderChanged) {
    if (onChange) {
        onChange(orderChanged);
    }
}

void ProcessListState::setSearchQuery(std::string query) {
    searchQuery_ = std::move(query);
    isHovering_ = false;
    sync();
}

bool ProcessListState::isSearching() const {
    // A query of blanks counts as no search, so the monitor's rows stay listed.
    return !QString::fromStdString(searchQuery_).trimmed().isEmpty();
}

std::vector<ProcessLoad> ProcessListState::live(const std::vector<ProcessLoad>* published) const {
    std::vector<ProcessLoad> rows = isSearching() ? source_.searchResults(searchQuery_, searchResultLimit)
                                    : published != nullptr ? *published
                                                           : source_.topProcesses();
    std::erase_if(rows, [this](const ProcessLoad& row) { return departed_.contains(row.id); });
    return rows;
}

void ProcessListState::sync(const std::vector<ProcessLoad>* published) {
    if (!departed_.empty()) {
        // The monitor's rows decide, also while a search is shown.
        const std::vector<ProcessLoad>& listed = published != nullptr ? *published : source_.topProcesses();
        // A departed id is remembered only while the monitor's list still carries it. Once the
        // list drops it the id is forgotten, so a later process that gets the same pid can be
        // listed.
        std::erase_if(departed_, [&listed](pid_t pid) { return !contains(listed, pid); });
    }
    const std::vector<ProcessLoad> candidates = live(published);

    // The flag can outlive the pointer, for instance when the panel closed under it.
    if (isHovering_ && !env_.cursorIsOverContent()) {
        isHovering_ = false;
    }

    std::vector<ProcessLoad> result;
    if (isHovering_) {
        // Under the pointer each row keeps its place, even one the candidates no longer contain,
        // and new rows only join at the end. Nothing moves beneath a click.
        std::set<pid_t> shown;
        for (const ProcessLoad& row : displayed_) {
            shown.insert(row.id);
            const auto match = std::find_if(candidates.begin(), candidates.end(),
                                            [&row](const ProcessLoad& c) { return c.id == row.id; });
            result.push_back(match == candidates.end() ? row : refreshed(row, *match));
        }
        const std::size_t limit = isSearching() ? SIZE_MAX : frozenRowLimit;
        // The subtraction is unsigned, so a list already past the limit must be caught here or
        // room would wrap to a huge number.
        const std::size_t room = limit > result.size() ? limit - result.size() : 0;
        std::vector<ProcessLoad> notResponding;
        std::vector<ProcessLoad> responsive;
        for (const ProcessLoad& row : candidates) {
            if (!shown.contains(row.id)) {
                (row.isNotResponding ? notResponding : responsive).push_back(row);
            }
        }
        // Rows that do not respond are added even beyond the limit, and responsive ones share what
        // is left. With 3 rows shown, 1 new unresponsive and 4 new responsive, room is 2 and take
        // is 1, giving 5 rows. With 5 shown, the unresponsive one still makes a sixth.
        const std::size_t take = room > notResponding.size() ? room - notResponding.size() : 0;
        for (std::size_t i = 0; i < responsive.size() && i < take; ++i) {
            result.push_back(responsive[i]);
        }
        result.insert(result.end(), notResponding.begin(), notResponding.end());
    } else {
        result = candidates;
        for (std::size_t i = 0; i < displayed_.size(); ++i) {
            const ProcessLoad& row = displayed_[i];
            // A row being killed or counting down stays visible although the candidates lack it,
            // at its old index or at the end if the list got shorter. Shown A, B, C with B killed
            // and candidates C, A gives C, B, A.
            const bool actedOn = killed_.contains(row.id) || countdowns_.contains(row.id);
            if (actedOn && !contains(result, row.id)) {
                result.insert(result.begin() + static_cast<std::ptrdiff_t>(std::min(i, result.size())), row);
            }
        }
        if (!sameIDs(result, displayed_)) {
            // Only this branch can move existing rows, so only it restarts the settle interval
            // that holds back row actions.
            lastLayoutChange_ = env_.clock->monotonicNow();
        }
    }
    const bool orderChanged = !sameIDs(result, displayed_);
    setDisplayed(std::move(result));
    // Must follow setDisplayed, whose rows it reads, and precede changed, so the listener sees
    // restart rows that match the list.
    settleRowActions();
    changed(orderChanged);
}

void ProcessListState::setDisplayed(std::vector<ProcessLoad> rows) {
    displayed_ = std::move(rows);
    // A selection never outlives its row, so a row that returns later comes back unselected.
    if (selectedID_ && !contains(displayed_, *selectedID_)) {
        selectedID_.reset();
    }
}

void ProcessListState::appeared() {
    sync();
}

void ProcessListState::panelDidOpen() {
    isHovering_ = false;
    selectedID_.reset();
    sync();
}

void ProcessListState::pointerEntered() {
    // No merge here: the rows on screen stay as they are, and the flag takes effect at the next
    // sync.
    isHovering_ = true;
}

void ProcessListState::pointerLeft() {
    isHovering_ = false;
    sync();
}

// For 0.15 s after rows moved, open, togglePause and startCountdown ignore the request, since a
// click may have been meant for the row that stood there before.
bool ProcessListState::settled() const {
    return !lastLayoutChange_ ||
           secondsBetween(*lastLayoutChange_, env_.clock->monotonicNow()) > layoutSettleInterval;
}

void ProcessListState::open(const ProcessLoad& row) {
    if (!settled() || !row.appURL) {
        return;
    }
    if (env_.activate) {
        env_.activate(row);
    }
}

void ProcessListState::togglePause(const ProcessLoad& row) {
    if (!settled() || killed_.contains(row.id) || isCounting(row.id) || restartRows_.contains(row.id)) {
        return;
    }
    if (isPaused(row.id)) {
        source_.resume(row);
        return;
    }
    switch (source_.pause(row)) {
    case PauseOutcome::paused:
        // The pause's own tick refreshed the row while it still showed the refusal.
        if (refusedPauses_.erase(row.id) != 0) {
            changed(false);
        }
        break;
    case PauseOutcome::refused:
        // Nothing of the monitor changed, so only this list can say why the row did not pause.
        refusedPauses_.insert(row.id);
        changed(false);
        break;
    case PauseOutcome::nothingStopped:
        break;
    }
}

void ProcessListState::startCountdown(const ProcessLoad& row, PendingAction action) {
    if (!settled() || killed_.contains(row.id) || isCounting(row.id)) {
        return;
    }
    // Restart is accepted only for rows that settleRowActions chose for it, whatever the caller
    // asks.
    if (action == PendingAction::restart && !restartRows_.contains(row.id)) {
        return;
    }
    // Scheduled ticks cannot be withdrawn. A fresh token per countdown lets a tick left over from
    // a cancelled one see that the row now belongs to another.
    const std::uint64_t token = nextToken_++;
    const std::int64_t generation = env_.closeGeneration();
    countdownTokens_[row.id] = token;
    pendingActions_[row.id] = action;
    countdowns_[row.id] = actionCountdownSeconds;
    changed(false);

    const Countdown countdown{row, action, token, generation, countdowns_[row.id]};
    later(countdownStep, [this, countdown] { countdownTick(countdown); });
}

void ProcessListState::countdownTick(const Countdown& countdown) {
    const pid_t pid = countdown.row.id;
    const auto token = countdownTokens_.find(pid);
    const bool ownsRow = token != countdownTokens_.end() && token->second == countdown.token;
    if (env_.closeGeneration() != countdown.generation) {
        // After a panel close the countdown is cancelled, but only by its own tick; a stale tick
        // must not remove a newer countdown of the same row.
        if (ownsRow) {
            cancelCountdown(pid);
        }
        return;
    }
    if (!ownsRow) {
        return;
    }
    const auto value = countdowns_.find(pid);
    if (value == countdowns_.end() || value->second != countdown.expected) {
        return;
    }
    // From 3, the ticks show 2 and then 1, and the third one acts, three seconds after the start.
    // The entries go first so that finish reports the row as killed and no longer counting.
    if (value->second < 2) {
        countdowns_.erase(pid);
        countdownTokens_.erase(pid);
        pendingActions_.erase(pid);
        finish(countdown.row, countdown.action);
        return;
    }
    value->second -= 1;
    Countdown next = countdown;
    next.expected = value->second;
    changed(false);
    later(countdownStep, [this, next] { countdownTick(next); });
}

void ProcessListState::save(const ProcessLoad& row) {
    // The erase doubles as the check: a row that is not counting is left alone. The tick still
    // scheduled then finds no token and does nothing.
    if (countdowns_.erase(row.id) == 0) {
        return;
    }
    countdownTokens_.erase(row.id);
    pendingActions_.erase(row.id);
    if (isPaused(row.id)) {
        source_.resume(row);
    }
    if (row.appURL && env_.activate) {
        env_.activate(row);
    }
    changed(false);
}

void ProcessListState::cancelCountdown(pid_t pid) {
    countdowns_.erase(pid);
    countdownTokens_.erase(pid);
    pendingActions_.erase(pid);
    changed(false);
}

void ProcessListState::finish(const ProcessLoad& row, PendingAction action) {
    // The member pids are taken before the action is sent, and the exit wait watches this same
    // list to the end.
    std::vector<pid_t> pids = source_.memberPIDs(row);
    if (action == PendingAction::kill) {
        source_.kill(row);
    } else {
        source_.restart(row);
    }
    // From here until endExitWait the row is held on screen by sync and takes no pause or new
    // countdown.
    killed_.insert(row.id);
    changed(false);
    exitPoll(ExitWait{row, std::move(pids), env_.clock->monotonicNow()});
}

void ProcessListState::exitPoll(const ExitWait& wait) {
    const double elapsed = secondsBetween(wait.start, env_.clock->monotonicNow());
    // A process gone after 0.2 s still keeps its row until 0.6 s have passed, and one that does
    // not exit is given up on after 5 s. The first call comes straight from finish, so it normally
    // just schedules the next.
    if (elapsed >= exitWaitMaximum || (elapsed >= exitWaitMinimum && source_.isGone(wait.pids))) {
        endExitWait(wait);
        return;
    }
    later(exitPollInterval, [this, wait] { exitPoll(wait); });
}

void ProcessListState::endExitWait(const ExitWait& wait) {
    const pid_t pid = wait.row.id;
    // Released in either case: a process that outlived the wait becomes an ordinary row that can
    // be acted on again.
    killed_.erase(pid);
    if (source_.isGone(wait.pids)) {
        // Marking the id departed keeps live from offering it again from a list that is not yet up
        // to date. The row must also leave displayed_ here, because a merge under the pointer
        // keeps whatever is displayed.
        departed_.insert(pid);
        std::vector<ProcessLoad> rows = displayed_;
        std::erase_if(rows, [pid](const ProcessLoad& row) { return row.id == pid; });
        setDisplayed(std::move(rows));
        // Set by hand, since the coming sync compares with rows that already lack this one and may
        // see no change.
        lastLayoutChange_ = env_.clock->monotonicNow();
    }
    sync();
}

void ProcessListState::settleRowActions() {
    std::set<pid_t> shown;
    for (const ProcessLoad& row : displayed_) {
        shown.insert(row.id);
        // Restart is decided once, when a row first appears: insert reports true only then. An app
        // row that is paused at that moment is not offered restart after it resumes, until it
        // leaves the list and returns.
        if (decidedRows_.insert(row.id).second && row.isApp && row.memoryBytes && !isPaused(row.id)) {
            restartRows_.insert(row.id);
        }
    }
    std::erase_if(decidedRows_, [&shown](pid_t pid) { return !shown.contains(pid); });
    std::erase_if(refusedPauses_, [&shown](pid_t pid) { return !shown.contains(pid); });
    std::erase_if(restartRows_, [&shown](pid_t pid) { return !shown.contains(pid); });
}

void ProcessListState::moveSelection(int step) {
    if (displayed_.empty()) {
        return;
    }
    const auto at = std::find_if(displayed_.begin(), displayed_.end(), [this](const ProcessLoad& row) {
        return selectedID_ && row.id == *selectedID_;
    });
    if (at == displayed_.end()) {
        // With nothing selected, moving up starts at the last row and moving down at the first.
        selectedID_ = step < 1 ? displayed_.back().id : displayed_.front().id;
    } else {
        const auto last = static_cast<std::ptrdiff_t>(displayed_.size()) - 1;
        // The selection stops at the ends and does not wrap: in a list of 4, a step of +1 from
        // index 3 stays at 3.
        const std::ptrdiff_t index = std::clamp<std::ptrdiff_t>((at - displayed_.begin()) + step, 0, last);
        selectedID_ = displayed_[static_cast<std::size_t>(index)].id;
    }
    changed(false);
}

// The pointer leads into displayed_, so it holds only until the next merge replaces the rows; copy
// the row before running an action.
const ProcessLoad* ProcessListState::selectedRow() const {
    if (!selectedID_) {
        return nullptr;
    }
    const auto at = std::find_if(displayed_.begin(), displayed_.end(),
                                 [this](const ProcessLoad& row) { return row.id == *selectedID_; });
    return at == displayed_.end() ? nullptr : &*at;
}

} // namespace sorv
