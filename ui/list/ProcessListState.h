#pragma once

#include "monitor/ProcessLoad.h"
#include "support/Clock.h"
#include "ui/list/ProcessRowSource.h"

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace sorv {

// Everything the process list knows beyond its widgets: the rows on screen and how new rows merge into
// them, the hover freeze, the row actions with their countdowns and exit waits, the restart rows and the
// keyboard selection. Every set and map is keyed by a row's id. Main thread only; delayed work goes through
// the environment's scheduler and carries a token or generation, so work gone stale does nothing.
class ProcessListState {
public:
    static constexpr int searchResultLimit = 30;
    static constexpr std::size_t frozenRowLimit = 5;
    static constexpr double layoutSettleInterval = 0.15;
    static constexpr int actionCountdownSeconds = 3;
    static constexpr double exitWaitMinimum = 0.6;
    static constexpr double exitWaitMaximum = 5;
    static constexpr std::chrono::milliseconds countdownStep{1000};
    static constexpr std::chrono::milliseconds exitPollInterval{50};

    struct Environment {
        std::shared_ptr<const Clock> clock;
        // Runs `work` on the main thread once `delay` has passed.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
        // The panel's close counter, read at each call.
        std::function<std::int64_t()> closeGeneration;
        // The pointer is over the open panel's card.
        std::function<bool()> cursorIsOverContent;
        // Brings the row's application to the front, launching it where it cannot be raised.
        std::function<void(const ProcessLoad& row)> activate;
    };

    ProcessListState(ProcessRowSource& source, Environment environment);
    ~ProcessListState();
    ProcessListState(const ProcessListState&) = delete;
    ProcessListState& operator=(const ProcessListState&) = delete;

    // Called after every change of what the list shows; `orderChanged` when the sequence of ids changed.
    std::function<void(bool orderChanged)> onChange;

    const std::string& searchQuery() const { return searchQuery_; }
    // Hover ends, then the rows merge again.
    void setSearchQuery(std::string query);
    bool isSearching() const;
    // The rows that may be listed: the search results or the monitor's rows, without the departed ones.
    std::vector<ProcessLoad> live(const std::vector<ProcessLoad>* published) const;
    // Merges the candidate rows into the rows on screen; `published` is the monitor's newest list, if any.
    void sync(const std::vector<ProcessLoad>* published = nullptr);

    // Events of the list.
    void appeared();
    void panelDidOpen();
    void pointerEntered();
    void pointerLeft();

    // Row actions.
    void open(const ProcessLoad& row);
    void togglePause(const ProcessLoad& row);
    void startCountdown(const ProcessLoad& row, PendingAction action);
    void save(const ProcessLoad& row);
    void cancelCountdown(pid_t pid);
    void finish(const ProcessLoad& row, PendingAction action);
    void settleRowActions();

    // Keyboard selection.
    void moveSelection(int step);
    const ProcessLoad* selectedRow() const;

    const std::vector<ProcessLoad>& displayed() const { return displayed_; }
    bool isHovering() const { return isHovering_; }
    const std::set<pid_t>& killed() const { return killed_; }
    const std::set<pid_t>& departed() const { return departed_; }
    const std::map<pid_t, int>& countdowns() const { return countdowns_; }
    const std::map<pid_t, PendingAction>& pendingActions() const { return pendingActions_; }
    const std::set<pid_t>& restartRows() const { return restartRows_; }
    const std::set<pid_t>& decidedRows() const { return decidedRows_; }
    // Rows whose last pause was refused, until a pause of them succeeds or they leave the list.
    const std::set<pid_t>& refusedPauses() const { return refusedPauses_; }
    std::optional<pid_t> selectedID() const { return selectedID_; }
    const std::map<pid_t, std::uint64_t>& countdownTokens() const { return countdownTokens_; }
    std::optional<MonoTime> lastLayoutChange() const { return lastLayoutChange_; }
    bool isCounting(pid_t pid) const { return countdowns_.contains(pid); }
    bool isPaused(pid_t pid) const { return source_.pausedPIDs().contains(pid); }

    ProcessRowSource& source() const { return source_; }

private:
    struct Countdown {
        ProcessLoad row;
        PendingAction action;
        std::uint64_t token;
        std::int64_t generation;
        int expected;
    };
    struct ExitWait {
        ProcessLoad row;
        std::vector<pid_t> pids;
        MonoTime start;
    };

    bool settled() const;
    void setDisplayed(std::vector<ProcessLoad> rows);
    void changed(bool orderChanged);
    void countdownTick(const Countdown& countdown);
    void exitPoll(const ExitWait& wait);
    void endExitWait(const ExitWait& wait);
    // Runs `work` later unless this list is gone by then.
    void later(std::chrono::milliseconds delay, std::function<void()> work);

    ProcessRowSource& source_;
    Environment env_;
    std::string searchQuery_;

    std::vector<ProcessLoad> displayed_;
    bool isHovering_ = false;
    std::set<pid_t> killed_;
    std::set<pid_t> departed_;
    std::map<pid_t, int> countdowns_;
    std::map<pid_t, PendingAction> pendingActions_;
    std::set<pid_t> restartRows_;
    std::set<pid_t> decidedRows_;
    std::set<pid_t> refusedPauses_;
    std::optional<pid_t> selectedID_;
    std::map<pid_t, std::uint64_t> countdownTokens_;
    // Absent: the distant past.
    std::optional<MonoTime> lastLayoutChange_;
    std::uint64_t nextToken_ = 1;
    // Scheduled work holds a weak reference: once the list is gone it finds nothing to act on.
    std::shared_ptr<ProcessListState*> alive_;
};

} // namespace sorv
