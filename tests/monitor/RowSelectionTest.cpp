/*
 * Checks which groups the monitor picks for the list, before and after time passes. CPU rows need
 * the load to be over the limit; they are then taken from the largest down until the load left is
 * under it, five at most. A listed row is held for a short stay, recorded in listedSince and
 * measured on the harness clock, so the tests advance that clock by exact amounts. Memory rows
 * have their own gate and cover, tested directly through selectMemoryRows.
 */
#include "RowsTestSupport.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::ids;
using sorv::test::RowsHarness;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;

} // namespace

TEST(RowSelection, TheGateTheCoverAndTheCap) {
    struct Case {
        const char* name;
        double limit, warmBusy, busy;
        std::vector<double> shares; // of pids 10, 11, 12, ...
        std::vector<pid_t> listed;
    };
    // In the third case 80 - 30 leaves 50, which is not under the limit of 50, so 11 is taken too.
    // In the fourth, five rows explain 40 of 50 and leave 10, again not under the limit, but the
    // cap stops the list before the sixth.
    const Case cases[] = {
        {"cover stops once the rest is under the limit", 80, 90, 90, {30, 20, 10}, {10}},
        {"cover starts from the larger of busy and total", 50, 55, 55, {40, 30}, {10}},
        {"load left exactly at the limit still needs a row", 50, 80, 80, {30, 20}, {10, 11}},
        {"all needed, five listed", 10, 50, 50, {20, 10, 5, 3, 2, 1.5}, {10, 11, 12, 13, 14}},
        {"shares under one percent", 10, 50, 50, {0.5, 0.99}, {}},
        {"busy share under the limit", 80, 70, 70, {30, 20}, {}},
        {"one tick over the limit does not arm the hold", 50, 30, 90, {40, 30}, {}},
    };
    for (const auto& c : cases) {
        RowsHarness h;
        std::map<pid_t, double> shares;
        for (std::size_t i = 0; i < c.shares.size(); ++i) {
            const pid_t pid = 10 + static_cast<pid_t>(i);
            h.addProcess(pid);
            shares[pid] = c.shares[i];
        }
        h.make();
        h.monitor->setVisibilityThreshold(c.limit);
        h.tick(c.warmBusy, 1);
        h.tick(c.warmBusy, 1);
        h.load(shares, c.busy);
        EXPECT_EQ(ids(h.monitor->topProcesses()()), c.listed) << c.name;
        // A group that is not listed must not start a stay, or a later pass could hold a row that
        // was never shown.
        if (c.listed.empty()) {
            EXPECT_TRUE(RowsTestAccess::listedSince(*h.monitor).empty()) << c.name;
        }
    }
}

TEST(RowSelection, PausedCandidatesPassWhateverTheGate) {
    RowsHarness h;
    h.addProcess(10);
    h.addProcess(11);
    auto& m = h.start(20);
    h.addProcess(12); // readable, but new: no sample, so no candidate
    RowsTestAccess::setPaused(m, {11, 12, 500, -3});
    h.load({{10, 15}, {11, 0}}, 20); // under the default limit of 80
    // 500 is gone and no candidate; 12 can still be read; -3 is no pid at all.
    EXPECT_EQ(m.pausedPIDs()(), (std::set<pid_t>{-3, 11, 12}));
    // The pause of 12 ends at the next sweep once the table cannot read it, while the negative
    // entry survives again.
    h.processes->processes.erase(12);
    h.load({{10, 15}, {11, 0}}, 20);
    EXPECT_EQ(m.pausedPIDs()(), (std::set<pid_t>{-3, 11}));
    ASSERT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{11});
    EXPECT_EQ(m.topProcesses()()[0].cpuPercent, 0);
}

TEST(RowSelection, ARowStaysForItsDwellAfterTheCoverDropsIt) {
    RowsHarness h;
    h.addProcess(10);
    h.addProcess(11);
    auto& m = h.make();
    m.setVisibilityThreshold(30);
    h.tick(90, 1);
    h.tick(90, 1);
    h.load({{10, 50}, {11, 40}}, 90);
    ASSERT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{10, 11}));

    // Raising the limit (still under the busy share) leaves 11 unneeded: 90 - 50 < 45.
    h.clock->advance(1.5);
    m.setVisibilityThreshold(45);
    m.reselectRows();
    EXPECT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{10, 11}));
    // Now 2.0 s after its listing, the stay of 11 has run out, and its record goes with the row.
    h.clock->advance(0.5);
    m.reselectRows();
    EXPECT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{10});
    EXPECT_FALSE(RowsTestAccess::listedSince(m).contains(11));

    // Back in, it starts a fresh stay.
    m.setVisibilityThreshold(30);
    m.reselectRows();
    // Only 1.0 s into the new stay. Counted from the first listing it would be 3.0 s, and 11 would
    // already be gone.
    h.clock->advance(1.0);
    m.setVisibilityThreshold(45);
    m.reselectRows();
    EXPECT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{10, 11}));

    // A limit over the busy share closes the gate and forgets every stay.
    m.setVisibilityThreshold(95);
    m.reselectRows();
    EXPECT_TRUE(m.topProcesses()().empty());
    EXPECT_TRUE(RowsTestAccess::listedSince(m).empty());
}

TEST(RowSelection, ADwellingRowPushedToSixthPlaceLeavesAndLosesItsStay) {
    RowsHarness h;
    for (pid_t pid = 10; pid <= 15; ++pid) {
        h.addProcess(pid);
    }
    auto& m = h.make();
    m.setVisibilityThreshold(20);
    h.tick(50, 1);
    h.tick(50, 1);
    h.load({{10, 15}}, 50);
    ASSERT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{10});
    // Copied by value, because the map entry is erased when 10 leaves the list.
    const MonoTime firstStay = RowsTestAccess::listedSince(m).at(10);

    // One second later five larger groups explain the load; 10 is held only by its dwell.
    h.load({{10, 15}, {11, 17}, {12, 17}, {13, 17}, {14, 17}, {15, 17}}, 100);
    EXPECT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{11, 12, 13, 14, 15}));
    EXPECT_FALSE(RowsTestAccess::listedSince(m).contains(10));

    // 11 to 15 gain nothing in this tick and leave at once, although they were listed only one
    // second before: a stay does not hold a group without load.
    h.load({{10, 15}}, 50);
    ASSERT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{10});
    EXPECT_GT(RowsTestAccess::listedSince(m).at(10), firstStay);
}

TEST(RowSelection, MemoryRowsCoverMostOfTheFootprint) {
    struct Case {
        const char* name;
        int memoryLevel;                       // pressure is 100 minus this; the RAM limit is 80
        std::vector<std::uint64_t> footprints; // of pids 10, 11, ...
        std::set<pid_t> paused;
        std::vector<pid_t> selected;
    };
    // 6 of 10 GiB is not enough cover but 9 of 10 is, and so is 9 of 11. Level 21 means pressure
    // 79 and closes the gate; level 20 means exactly 80 and opens it.
    const Case cases[] = {
        {"6, 3 and 1 GB pick two", 10, {6 * GiB, 3 * GiB, 1 * GiB}, {}, {10, 11}},
        {"largest first", 10, {1 * GiB, 6 * GiB, 3 * GiB}, {}, {11, 12}},
        {"one group holding most is alone", 10, {9 * GiB, 1 * GiB, 1 * GiB}, {}, {10}},
        {"pressure under the limit", 21, {6 * GiB, 3 * GiB, 1 * GiB}, {}, {}},
        {"pressure at the limit", 20, {6 * GiB}, {}, {10}},
        {"paused and small groups are left out", 10, {6 * GiB, 3 * GiB, GiB / 200}, {10}, {11}},
    };
    for (const auto& c : cases) {
        RowsHarness h; // 16 GiB of memory
        h.host->level = c.memoryLevel;
        for (std::size_t i = 0; i < c.footprints.size(); ++i) {
            h.addProcess(10 + static_cast<pid_t>(i), c.footprints[i]);
        }
        auto& m = h.start(10);
        RowsTestAccess::setPaused(m, c.paused);
        EXPECT_EQ(RowsTestAccess::selectMemoryRows(m), c.selected) << c.name;
    }
}

TEST(RowSelection, MemoryRowsStopAtFiveEvenShortOfTheCover) {
    RowsHarness h;
    h.host->level = 10;
    for (pid_t pid = 10; pid < 17; ++pid) {
        h.addProcess(pid, GiB);
    }
    auto& m = h.start(10);
    // Five of seven equal groups hold about 71 % of the footprint, so the cap ends the selection
    // here, not the cover.
    EXPECT_EQ(RowsTestAccess::selectMemoryRows(m).size(), 5u);
}

TEST(RowSelection, ReselectingBeforeAnyCandidateLeavesTheRowsAlone) {
    RowsHarness h;
    auto& m = h.make();
    int assignments = 0;
    // Counting assignments also catches an empty list published over an empty one, which comparing
    // the rows would miss.
    auto sub = m.topProcesses().onAssign([&](const auto&) { ++assignments; });
    m.reselectRows();
    EXPECT_EQ(assignments, 0);
}
