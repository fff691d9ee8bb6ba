/*
 * Drives the process list through a fake row source and a manual clock, so that countdowns, click
 * delays and exit waits run without real waiting. Rows go in through publish(), which hands them
 * to the source and then has the list merge them; requests come out as strings in source.calls and
 * as pids in activated. The merge follows the source's order, except that acted-on rows hold their
 * place and a hovering pointer freezes the order. Time passes only through scheduler.advance(),
 * which also runs the list's scheduled steps.
 */
#include "ui/list/ProcessListState.h"

#include "common/ManualScheduler.h"
#include "ui/list/ListedRows.h"

#include <gtest/gtest.h>

#include <memory>

namespace sorv {
namespace {

using test::ListedRows;

// An ordinary application row: it can be opened because it has an appURL, and paused because it
// carries no memory figure that would make it a restart row.
ProcessLoad row(pid_t id, double cpu = 10) {
    ProcessLoad r;
    r.id = id;
    r.displayName = "app" + std::to_string(id);
    r.cpuPercent = cpu;
    r.appURL = "/apps/app" + std::to_string(id) + ".desktop";
    r.isApp = true;
    r.startTime = 100 + static_cast<std::uint64_t>(id);
    return r;
}

// While the pointer freezes the list, such a row may be added where an ordinary one is turned
// away.
ProcessLoad notResponding(pid_t id) {
    ProcessLoad r = row(id);
    r.isNotResponding = true;
    return r;
}

// An application listed with a memory figure, here 3 GiB, becomes a restart row unless it is
// paused when the list first decides about it.
ProcessLoad memoryRow(pid_t id) {
    ProcessLoad r = row(id);
    r.memoryBytes = 3ull << 30;
    return r;
}

std::vector<pid_t> ids(const std::vector<ProcessLoad>& rows) {
    std::vector<pid_t> out;
    for (const ProcessLoad& r : rows) {
        out.push_back(r.id);
    }
    return out;
}

class ProcessListStateTest : public ::testing::Test {
protected:
    // The scheduler is built on this same clock and the list reads it too, so advancing the
    // scheduler moves the time both see. It must be declared before the scheduler, which is
    // initialised from it.
    std::shared_ptr<test::ManualClock> clock = std::make_shared<test::ManualClock>();
    test::ManualScheduler scheduler{*clock};
    ListedRows source;
    // Raising this number tells the list that the panel was closed since a countdown began.
    std::int64_t generation = 0;
    bool cursorOver = false;
    std::vector<pid_t> activated;
    // Declared last and so destroyed first, while the source and the scheduler it was built on
    // still exist.
    std::unique_ptr<ProcessListState> list;

    // Some tests call this again for a fresh list. Only the list is replaced: the source with its
    // recorded calls and paused pids, the clock, cursorOver and activated all keep their values.
    void SetUp() override {
        ProcessListState::Environment env;
        env.clock = clock;
        env.schedule = scheduler.function();
        env.closeGeneration = [this] { return generation; };
        env.cursorIsOverContent = [this] { return cursorOver; };
        env.activate = [this](const ProcessLoad& r) { activated.push_back(r.id); };
        list = std::make_unique<ProcessListState>(source, env);
    }

    // The monitor publishes the rows and the list merges them, as after a tick.
    void publish(std::vector<ProcessLoad> rows) {
        // The copy is made before the rows are moved into the source, because sync() needs them as
        // well.
        const std::vector<ProcessLoad> copy = rows;
        source.publish(std::move(rows));
        list->sync(&copy);
    }
    // Rows shown long enough ago that clicks count.
    void show(std::vector<ProcessLoad> rows) {
        publish(std::move(rows));
        // One second is well past the 0.15 s during which clicks are dropped after a layout
        // change. Any running countdown moves on by a step too.
        scheduler.advance(1);
    }
    void hover() {
        cursorOver = true;
        list->pointerEntered();
    }
    // The reference points into the list's displayed rows, so ask again after anything that may
    // change them. An unlisted pid throws, which fails the test at once.
    const ProcessLoad& shown(pid_t id) {
        for (const ProcessLoad& r : list->displayed()) {
            if (r.id == id) {
                return r;
            }
        }
        throw std::logic_error("not shown");
    }
};

TEST_F(ProcessListStateTest, NormalOrderingFollowsTheMonitorAndHoldsActedOnRowsInPlace) {
    show({row(1), row(2), row(3), row(4), row(5)});
    list->startCountdown(row(5), PendingAction::kill);
    // Row 5 stood at index 4, but only two rows are left, so it goes in at index 2.
    publish({row(2), row(1)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{2, 1, 5})) << "index 4 clamps to the end";

    SetUp();
    show({row(1), row(2), row(3), row(4), row(6)});
    list->startCountdown(row(2), PendingAction::kill);
    list->startCountdown(row(4), PendingAction::kill);
    // The held rows return to their old indices in turn: 2 at index 1 gives 6, 2, 1, 3, and then 4
    // at index 3 gives 6, 2, 1, 4, 3.
    publish({row(6), row(1), row(3)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{6, 2, 1, 4, 3}));

    publish({row(4), row(6)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{4, 2, 6}))
        << "a listed acted-on row takes its place";
}

TEST_F(ProcessListStateTest, OnlyAChangedSequenceMovesTheLayoutClock) {
    publish({row(1), row(2)});
    const auto first = list->lastLayoutChange();
    ASSERT_TRUE(first);
    scheduler.advance(2);
    // Same pids in the same order: the figures are taken over, but the layout time stays. If it
    // moved, every tick would block clicks again.
    publish({row(1, 50), row(2, 60)});
    EXPECT_EQ(list->lastLayoutChange(), first);
    EXPECT_EQ(list->displayed()[0].cpuPercent, 50);
    publish({row(2), row(1)});
    EXPECT_EQ(list->lastLayoutChange(), clock->monotonicNow());
}

TEST_F(ProcessListStateTest, FrozenOrderingKeepsRowsAndAddsOnlyWhatFits) {
    show({row(1), row(2), row(3), row(4), row(5)});
    hover();
    publish({row(6), row(5), row(4), row(3), row(2), row(1)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 2, 3, 4, 5}));
    // Five rows already fill the list, so ordinary row 6 stays out while 7, which is not
    // responding, is still added at the end.
    publish({notResponding(7), row(6), row(1), row(2), row(3), row(4), row(5)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 2, 3, 4, 5, 7}));

    SetUp();
    show({row(1), row(2), row(3)});
    hover();
    // Three frozen rows leave room up to five. Rows 8 and 7 fill it in the order they were
    // published, the one not responding counting as well, so 9 and 10 stay out.
    publish({row(8), notResponding(7), row(9), row(10), row(3)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 2, 3, 8, 7}));

    SetUp();
    show({row(1), row(2)});
    hover();
    source.searchRows = {row(1), row(2), row(3), row(4), row(5), row(6), row(7)};
    list->sync();
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 2})) << "not searching: the monitor's rows";
    list->setSearchQuery("app");
    hover();
    // A search result has no limit of five: 9 and 8 join the seven rows already found.
    source.searchRows = {row(9), row(1), row(2), row(3), row(4), row(5), row(6), row(7), row(8)};
    list->sync();
    EXPECT_EQ(list->displayed().size(), 9u) << "a search adds every new result";
}

TEST_F(ProcessListStateTest, FrozenRowsTakeOnlyTheMovingFigures) {
    ProcessLoad grower = memoryRow(1);
    grower.growthBytes = 1ull << 30;
    grower.growthMinutes = 42;
    show({grower, row(2)});
    hover();
    const auto layoutBefore = list->lastLayoutChange();

    // The copy changes figures that may move under the pointer, the CPU, memory and responding
    // state, together with a name and an address that must not.
    ProcessLoad next = grower;
    next.displayName = "renamed";
    next.cpuPercent = 77;
    next.memoryBytes = 5ull << 30;
    next.isNotResponding = true;
    next.appURL = "/elsewhere";
    publish({next});
    const ProcessLoad& kept = shown(1);
    EXPECT_EQ(kept.displayName, "app1");
    EXPECT_EQ(kept.appURL, grower.appURL);
    EXPECT_EQ(kept.cpuPercent, 77);
    EXPECT_EQ(kept.memoryBytes, 5ull << 30);
    EXPECT_TRUE(kept.isNotResponding);
    // The growth figure and the start time are emptied in a frozen row, although the published row
    // carries both. They return with the full merge below.
    EXPECT_FALSE(kept.growthBytes);
    EXPECT_FALSE(kept.startTime);
    EXPECT_EQ(shown(2).cpuPercent, 10) << "a row the monitor dropped freezes";
    EXPECT_EQ(list->lastLayoutChange(), layoutBefore);

    // Leaving merges the latest published rows at once, without waiting for another tick, so row 2
    // goes now.
    cursorOver = false;
    list->pointerLeft();
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1}));
    EXPECT_EQ(shown(1).growthBytes, 1ull << 30);
    EXPECT_EQ(shown(1).displayName, "renamed");
}

TEST_F(ProcessListStateTest, AHoverFlagThePointerLeftBehindIsDropped) {
    show({row(1), row(2)});
    hover();
    // No pointerLeft() arrives in this case. The next merge asks whether the cursor is over the
    // content, drops the flag and follows the source's order again.
    cursorOver = false; // the panel closed under the pointer
    publish({row(2), row(1)});
    EXPECT_FALSE(list->isHovering());
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{2, 1}));

    hover();
    // Opening the panel clears the flag even though cursorOver is still true here.
    list->panelDidOpen();
    EXPECT_FALSE(list->isHovering());
}

TEST_F(ProcessListStateTest, KillCountsThreeStepsThenKillsOnceWithTheClickedRow) {
    show({row(1), row(2)});
    list->startCountdown(shown(1), PendingAction::kill);
    EXPECT_EQ(list->countdowns().at(1), 3);
    EXPECT_EQ(list->pendingActions().at(1), PendingAction::kill);
    std::vector<int> seen;
    // The count stands at 3 for the first second, then 2, then 1, and the kill is sent on the
    // third step.
    for (int step = 0; step < 2; ++step) {
        scheduler.advance(1);
        seen.push_back(list->countdowns().at(1));
    }
    EXPECT_EQ(seen, (std::vector<int>{2, 1}));
    EXPECT_TRUE(source.calls.empty());
    // Keeps the process alive for the exit wait, so that the killed row is not removed and its
    // place can be checked.
    source.running = {1};
    scheduler.advance(1);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"kill 1"}));
    EXPECT_TRUE(list->countdowns().empty());
    EXPECT_TRUE(list->countdownTokens().empty());
    EXPECT_TRUE(list->pendingActions().empty());
    EXPECT_TRUE(list->killed().contains(1));

    publish({row(2)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 2})) << "a killed row keeps its place";
    // Long enough for the exit wait to give up; neither it nor a leftover step may send a second
    // kill.
    scheduler.advance(10);
    EXPECT_EQ(source.calls.size(), 1u);
}

TEST_F(ProcessListStateTest, SaveStopsTheCountdownResumesAndBringsTheAppForward) {
    show({row(1)});
    source.setPaused({1});
    list->startCountdown(shown(1), PendingAction::kill);
    scheduler.advance(1);
    list->save(shown(1));
    EXPECT_TRUE(list->countdowns().empty());
    EXPECT_TRUE(list->countdownTokens().empty());
    EXPECT_TRUE(list->pendingActions().empty());
    EXPECT_EQ(source.calls, (std::vector<std::string>{"resume 1"}));
    EXPECT_EQ(activated, (std::vector<pid_t>{1}));
    // The step scheduled before Save is still due; with its token gone it must neither count down
    // nor kill.
    scheduler.advance(10);
    EXPECT_EQ(source.calls.size(), 1u) << "the old countdown ends without effect";

    list->save(shown(1));
    EXPECT_EQ(source.calls.size(), 1u) << "Save on an idle row does nothing";
    EXPECT_EQ(activated.size(), 1u);
}

TEST_F(ProcessListStateTest, KillSaveKillRunsTheSecondCountdownInFull) {
    show({row(1)});
    list->startCountdown(shown(1), PendingAction::kill);
    scheduler.advance(0.4);
    list->save(shown(1));
    scheduler.advance(0.3);
    list->startCountdown(shown(1), PendingAction::kill);
    // Counted from the first click, the old step is due at 1.0 s and the new one at 1.7 s. Both
    // fall within this advance, yet the count drops only once, from 3 to 2.
    scheduler.advance(1);
    EXPECT_EQ(list->countdowns().at(1), 2) << "the first task saw a foreign token and left the value alone";
    scheduler.advance(1);
    EXPECT_EQ(list->countdowns().at(1), 1);
    EXPECT_TRUE(source.calls.empty());
    scheduler.advance(1);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"kill 1"}));
}

TEST_F(ProcessListStateTest, ASecondRequestDuringACountdownChangesNothing) {
    show({memoryRow(1)});
    ASSERT_TRUE(list->restartRows().contains(1));
    list->startCountdown(shown(1), PendingAction::restart);
    const auto token = list->countdownTokens().at(1);
    scheduler.advance(1);
    // While a row counts down, another kill, another restart and a pause are all ignored. The
    // token is unchanged, so the first request still runs out on its original schedule.
    list->startCountdown(shown(1), PendingAction::kill);
    list->startCountdown(shown(1), PendingAction::restart);
    list->togglePause(shown(1));
    EXPECT_EQ(list->countdownTokens().at(1), token);
    EXPECT_EQ(list->pendingActions().at(1), PendingAction::restart);
    EXPECT_EQ(list->countdowns().at(1), 2);
    scheduler.advance(2);
    EXPECT_EQ(source.calls, (std::vector<std::string>{"restart 1"}));
}

TEST_F(ProcessListStateTest, ClosingThePanelCancelsAtTheNextTick) {
    show({row(1)});
    source.setPaused({1});
    list->startCountdown(shown(1), PendingAction::kill);
    scheduler.advance(0.5);
    ++generation; // closed, and opened again before the tick
    scheduler.advance(0.2);
    // Closing does not cancel by itself. The list compares the generation only at its step, so at
    // 0.7 s the count is still 3 and at 1.1 s it is gone.
    EXPECT_EQ(list->countdowns().at(1), 3);
    scheduler.advance(0.4);
    EXPECT_TRUE(list->countdowns().empty());
    EXPECT_TRUE(list->countdownTokens().empty());
    EXPECT_TRUE(list->pendingActions().empty());
    scheduler.advance(5);
    EXPECT_TRUE(source.calls.empty()) << "no kill, no resume";
    EXPECT_TRUE(activated.empty());
}

TEST_F(ProcessListStateTest, RestartPauseAndSaveFollowTheRowsKind) {
    show({row(1), memoryRow(2)});
    list->startCountdown(shown(1), PendingAction::restart);
    EXPECT_TRUE(list->countdowns().empty()) << "no restart on a row that is not a restart row";
    list->togglePause(shown(2));
    EXPECT_TRUE(source.calls.empty()) << "a restart row does not pause";
    list->togglePause(shown(1));
    // The fake source only records the pause, so the test marks the pid as paused itself; the next
    // toggle then reads it as paused and resumes.
    source.setPaused({1});
    list->togglePause(shown(1));
    EXPECT_EQ(source.calls, (std::vector<std::string>{"pause 1", "resume 1"}));
}

TEST_F(ProcessListStateTest, ARefusedPauseStaysOnItsRowUntilAPauseSucceedsOrTheRowLeaves) {
    int changes = 0;
    list->onChange = [&](bool) { ++changes; };
    show({row(1), row(2)});
    source.pauseOutcome = PauseOutcome::refused;
    // Showing rows reports changes too, so the counter starts again from zero before the two
    // refusals.
    changes = 0;
    list->togglePause(shown(1));
    list->togglePause(shown(2));
    EXPECT_EQ(list->refusedPauses(), (std::set<pid_t>{1, 2}));
    EXPECT_EQ(changes, 2) << "the monitor changed nothing, so the list itself shows the refusal";

    // Ticks, a pause that stops nothing and the pointer's freeze leave the refusal in place.
    show({row(2), row(1)});
    source.pauseOutcome = PauseOutcome::nothingStopped;
    list->togglePause(shown(1));
    hover();
    show({row(1), row(2)});
    EXPECT_EQ(list->refusedPauses(), (std::set<pid_t>{1, 2}));

    source.pauseOutcome = PauseOutcome::paused;
    // A successful pause clears the refusal of its own row only, and the list reports that one
    // change itself.
    changes = 0;
    list->togglePause(shown(1));
    EXPECT_EQ(list->refusedPauses(), (std::set<pid_t>{2}));
    EXPECT_EQ(changes, 1);

    // The freeze has to end first, since a frozen list would keep row 2 although it is no longer
    // published.
    cursorOver = false;
    list->pointerLeft();
    show({row(1)});
    EXPECT_TRUE(list->refusedPauses().empty()) << "row 2 left the list";
    show({row(1), row(2)});
    EXPECT_TRUE(list->refusedPauses().empty()) << "and came back without it";
}

TEST_F(ProcessListStateTest, TheRestartDecisionIsTakenOnceWhileTheRowStays) {
    ProcessLoad cpuRow = row(3);
    // Set before the rows appear, because the decision is made at their first merge. Row 1 is
    // paused then and row 3 has no memory figure, so only 2 becomes a restart row.
    source.setPaused({1});
    show({memoryRow(1), memoryRow(2), cpuRow});
    EXPECT_EQ(list->restartRows(), (std::set<pid_t>{2}));
    EXPECT_EQ(list->decidedRows(), (std::set<pid_t>{1, 2, 3}));
    source.setPaused({2});
    show({memoryRow(1), memoryRow(2), memoryRow(3)});
    EXPECT_EQ(list->restartRows(), (std::set<pid_t>{2}))
        << "neither resuming nor a memory listing changes it";
    // A row that leaves is forgotten, so when 2 comes back below it is decided again, this time
    // while paused.
    show({memoryRow(1)});
    EXPECT_EQ(list->decidedRows(), (std::set<pid_t>{1}));
    EXPECT_TRUE(list->restartRows().empty());
    source.setPaused({2});
    show({memoryRow(1), memoryRow(2)});
    EXPECT_EQ(list->restartRows(), (std::set<pid_t>{})) << "1 stayed; 2 paused when decided afresh";
    source.setPaused({});
    ProcessLoad notApp = memoryRow(4);
    // The memory figure is not enough: a row that is not an application doesn't become a restart
    // row.
    notApp.isApp = false;
    show({memoryRow(1), notApp, memoryRow(5)});
    EXPECT_EQ(list->restartRows(), (std::set<pid_t>{5}));
}

TEST_F(ProcessListStateTest, ClicksRightAfterTheRowsMovedAreDropped) {
    show({row(1), row(2)});
    publish({row(2), row(1)});
    // The limit is inclusive: at exactly 0.15 s a click is still dropped, and one millisecond
    // later it counts.
    scheduler.advance(0.15);
    list->startCountdown(shown(1), PendingAction::kill);
    list->togglePause(shown(2));
    list->open(shown(2));
    EXPECT_TRUE(list->countdowns().empty());
    EXPECT_TRUE(source.calls.empty());
    EXPECT_TRUE(activated.empty());
    scheduler.advance(0.001);
    list->startCountdown(shown(1), PendingAction::kill);
    EXPECT_EQ(list->countdowns().at(1), 3);

    // The order changes again and no time passes, which would block any other click at this
    // moment.
    publish({row(1), row(2)});
    list->save(shown(1));
    EXPECT_TRUE(list->countdowns().empty()) << "Save is never held back";
}

TEST_F(ProcessListStateTest, OpenNeedsAnApplication) {
    ProcessLoad bare = row(2);
    // Without an appURL there is nothing to bring forward, so opening the row is ignored.
    bare.appURL.reset();
    show({row(1), bare});
    list->open(shown(1));
    list->open(shown(2));
    EXPECT_EQ(activated, (std::vector<pid_t>{1}));
}

TEST_F(ProcessListStateTest, TheExitWaitRemovesARowOnlyOnceItsProcessesAreGone) {
    show({row(1), row(3)});
    // The fake source gives row 1 the member pids 1 and 2, and the row counts as gone only when
    // neither is running.
    source.running = {1, 2};
    list->startCountdown(shown(1), PendingAction::kill);
    scheduler.advance(3);
    ASSERT_TRUE(list->killed().contains(1));
    source.running.clear(); // gone at once
    scheduler.advance(0.55);
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 3})) << "nothing is tested before 0.6 s";
    list->togglePause(shown(1));
    list->startCountdown(shown(1), PendingAction::kill);
    list->open(shown(1));
    EXPECT_EQ(source.calls, (std::vector<std::string>{"kill 1"})) << "only opening works meanwhile";
    EXPECT_EQ(activated, (std::vector<pid_t>{1}));
    // Reaches 0.6 s after the kill, when the processes are first tested. They are gone, so the row
    // leaves and the layout time moves.
    scheduler.advance(0.05);
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{3}));
    EXPECT_FALSE(list->killed().contains(1));
    EXPECT_TRUE(list->departed().contains(1));
    EXPECT_EQ(list->lastLayoutChange(), clock->monotonicNow());

    // A departed pid is kept out of both the published rows and the search results until the
    // source publishes a list without it. Only then may the pid be shown again.
    publish({row(1), row(3)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{3})) << "the monitor still lists it";
    source.searchRows = {row(1), row(3)};
    list->setSearchQuery("app");
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{3})) << "nor does the search bring it back";
    list->setSearchQuery("");
    publish({row(3)});
    EXPECT_TRUE(list->departed().empty());
    publish({row(1), row(3)});
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1, 3})) << "a later process with the pid is listed";
}

TEST_F(ProcessListStateTest, TheExitWaitGivesUpAfterFiveSecondsAndTheRowStays) {
    show({row(1)});
    // Pid 2 is the second member of row 1, so the test for departure fails each time although pid
    // 1 is gone.
    source.running = {2}; // a member survives
    list->startCountdown(shown(1), PendingAction::kill);
    scheduler.advance(3);
    scheduler.advance(4.9);
    EXPECT_TRUE(list->killed().contains(1));
    // Five seconds after the kill the wait ends: the killed mark is removed, the row stays, and no
    // further step is scheduled.
    scheduler.advance(0.1);
    EXPECT_FALSE(list->killed().contains(1));
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1}));
    EXPECT_TRUE(list->departed().empty());
    EXPECT_EQ(scheduler.pendingCount(), 0u);
    scheduler.advance(1);
    list->startCountdown(shown(1), PendingAction::kill);
    EXPECT_EQ(list->countdowns().at(1), 3) << "the buttons work again";
}

TEST_F(ProcessListStateTest, SearchingAsksTheMonitorWithTheTextAsTyped) {
    show({row(1)});
    source.searchRows = {row(5)};
    // Blanks alone don't count as a search. Otherwise the text goes to the source with its spaces
    // and a limit of 30 results.
    list->setSearchQuery("   ");
    EXPECT_FALSE(list->isSearching());
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{1}));
    list->setSearchQuery(" ap ");
    EXPECT_TRUE(list->isSearching());
    EXPECT_EQ(ids(list->displayed()), (std::vector<pid_t>{5}));
    EXPECT_EQ(source.queries.back(), " ap /30");
}

TEST_F(ProcessListStateTest, SelectionMovesWithoutWrappingAndFollowsThePid) {
    struct Case {
        std::optional<pid_t> from;
        int step;
        std::optional<pid_t> to;
    };
    // Without a selection, a step down takes the first row and a step up the last. At either end a
    // further step stays where it is.
    const Case cases[] = {
        {std::nullopt, +1, 1}, {std::nullopt, -1, 3}, {1, -1, 1}, {3, +1, 3}, {2, +1, 3}, {2, -1, 1},
    };
    for (const Case& c : cases) {
        SetUp();
        show({row(1), row(2), row(3)});
        if (c.from) {
            // Reaches the starting row by stepping down from no selection. The loop ends only
            // because each starting pid is among the three rows shown.
            while (list->selectedID() != c.from) {
                list->moveSelection(+1);
            }
        }
        list->moveSelection(c.step);
        EXPECT_EQ(list->selectedID(), c.to) << "from " << c.from.value_or(0) << " by " << c.step;
    }

    SetUp();
    list->moveSelection(+1);
    EXPECT_FALSE(list->selectedID()) << "an empty list has nothing to select";
    show({row(1), row(2), row(3)});
    list->moveSelection(+1);
    list->moveSelection(+1);
    // Row 2 moves from the second place to the first and stays selected, because the selection is
    // kept by pid and not by index.
    publish({row(2), row(3), row(1)});
    EXPECT_EQ(list->selectedRow()->id, 2) << "the highlight follows the application";
    // When the selected pid leaves the list the selection is cleared and does not pass to a
    // neighbour.
    publish({row(3), row(1)});
    EXPECT_FALSE(list->selectedID());
    list->moveSelection(-1);
    list->panelDidOpen();
    EXPECT_FALSE(list->selectedID());
}

} // namespace
} // namespace sorv
