/*
 * Checks how the monitor turns selected groups into the final row list: which special rows lead,
 * how the others rank, which ones merge and what figures they carry. Each test calls run to get a
 * monitor with measured CPU shares, then sets pause or growth state through RowsTestAccess where
 * it needs any. Some tests hand composeRows a CPU list of their own, which leaves CPU selection
 * out; others read topProcesses, so selection and composition act together. State changed after
 * run shows there only once reselectRows is called.
 */
#include "RowsTestSupport.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::ids;
using sorv::test::rowOf;
using sorv::test::RowsHarness;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;
const std::string terminalEntry = "/usr/share/applications/org.example.Terminal.desktop";

// Sweeps until every listed process has a share in the candidates, the CPU limit at `limit`.
ProcessMonitor& run(RowsHarness& h, const std::map<pid_t, double>& shares, double limit = 10,
                    double busy = 100) {
    auto& m = h.make();
    m.setVisibilityThreshold(limit);
    // Two ticks at the same busy value come before the measured one, because a single tick over
    // the limit does not open the gate for CPU rows. They also give each process a first reading,
    // from which load's gain is counted.
    h.tick(busy, 1);
    h.tick(busy, 1);
    h.load(shares, busy);
    return m;
}

// The candidates handed over carry only a pid and a zero, so the percentages in the composed rows
// come from the monitor's own last sweep, which must have happened before this call.
std::vector<pid_t> compose(ProcessMonitor& m, const std::vector<pid_t>& cpuRows) {
    return ids(RowsTestAccess::composeRows(m, cpuRows));
}

// A terminal application (pid 50) and a shell it started (pid 51), outside any application.
void addTerminalAndShell(RowsHarness& h) {
    h.addProcess(50);
    // The shell is tied to the terminal only by its parent pid. It remains a group of its own, but
    // its row takes the terminal's identity, and that shared identity is what the merging tests
    // rely on.
    h.addProcess(51, 0, 50);
    h.applications->running = {{50, terminalEntry, "Terminal", "utilities-terminal", true}};
}

} // namespace

TEST(RowComposition, TemperatureThenHungThenPausedThenFiveByRank) {
    RowsHarness h;
    h.sensors->readings = {95};
    h.applications->running = {{40, "/usr/share/applications/stuck.desktop", "Stuck", "", true}};
    h.responsiveness->hung = {40};
    std::map<pid_t, double> shares;
    for (pid_t pid : {30, 31, 32, 40}) {
        h.addProcess(pid);
        shares[pid] = 3;
    }
    for (pid_t pid = 10; pid <= 14; ++pid) {
        h.addProcess(pid);
        shares[pid] = 20 - pid; // 10 is the busiest
    }
    // The growers need a footprint to be memory rows; the last case of the next test shows one
    // without a footprint counting as a CPU row.
    for (pid_t pid : {60, 61, 62}) {
        h.addProcess(pid, GiB / 4);
    }
    auto& m = run(h, shares);
    // Makes sure the heat is really there; otherwise the missing temperature row below would prove
    // nothing.
    ASSERT_EQ(m.hotTemperature()(), 95);
    RowsTestAccess::setPaused(m, {30, 31, 32});
    // Three growers while the RAM is under its limit rank after every CPU row.
    RowsTestAccess::growingMemory(m) = {{60, {1, 5}}, {61, {1, 5}}, {62, {1, 5}}};

    // The CPU list is deliberately out of order. Paused rows keep the order given (31, 30, 32),
    // while 14 to 10 come out by share, 10 % down to 6 %. Those five fill the ranked places, so no
    // grower appears; hung and paused rows do not use up these places.
    const auto rows = RowsTestAccess::composeRows(m, {31, 30, 32, 40, 14, 13, 12, 11, 10});
    EXPECT_EQ(ids(rows), (std::vector<pid_t>{40, 31, 30, 32, 10, 11, 12, 13, 14}));
    EXPECT_TRUE(rows[0].isNotResponding);
    EXPECT_EQ(rows[0].cpuPercent, 3);
    EXPECT_FALSE(rows[0].memoryBytes);
    // 31 gained 3 % in the measured tick, but a paused row shows 0.
    EXPECT_EQ(rows[1].cpuPercent, 0);
    EXPECT_FALSE(rows[1].isNotResponding);

    // Without a responsive CPU row the heat is unexplained: the temperature row leads.
    EXPECT_EQ(compose(m, {31, 40}), (std::vector<pid_t>{ProcessLoad::temperatureRowID, 40, 31, 60, 61, 62}));
}

TEST(RowComposition, TemperatureRowOnlyWhenNoResponsiveUnpausedCpuRowExplainsTheHeat) {
    struct Case {
        const char* name;
        bool hot;
        std::vector<pid_t> cpuRows;
        std::set<pid_t> paused;
        std::set<pid_t> hungApps;     // running applications that do not respond
        // A process flagged here without being in hungApps gets no extra hung row, yet its CPU row
        // still cannot explain the heat.
        std::set<pid_t> unresponsive; // processes the responsiveness probe flags, apps or not
        std::set<pid_t> growers;
        bool temperatureRow;
    };
    const Case cases[] = {
        {"cool, nothing listed", false, {}, {}, {}, {}, {}, false},
        {"only a hung row", true, {}, {}, {40}, {40}, {}, true},
        {"only a paused row", true, {10}, {10}, {}, {}, {}, true},
        {"only a memory row", true, {}, {}, {}, {}, {11}, true},
        {"a responsive CPU row", true, {10}, {}, {}, {}, {}, false},
        {"the only CPU row does not respond", true, {10}, {}, {}, {10}, {}, true},
        {"a memory row without a footprint counts as a CPU row", true, {}, {}, {}, {}, {77}, false},
    };
    for (const auto& c : cases) {
        RowsHarness h;
        if (c.hot) {
            h.sensors->readings = {92};
        }
        h.addProcess(10);
        h.addProcess(11, GiB);
        h.addProcess(40);
        for (const pid_t pid : c.hungApps) {
            h.applications->running.push_back({pid, std::nullopt, "App", "", true});
        }
        h.responsiveness->hung = c.unresponsive;
        auto& m = run(h, {{10, 30}});
        RowsTestAccess::setPaused(m, c.paused);
        for (const pid_t pid : c.growers) {
            // Pid 77 is never added to the process table, so it has no footprint, unlike 11 with
            // its 1 GiB.
            RowsTestAccess::growingMemory(m)[pid] = {GiB, 10};
        }
        const auto rows = RowsTestAccess::composeRows(m, c.cpuRows);
        // The temperature row can only be the first one. The cool case gives an empty list, on
        // which front() must not be called.
        const bool hasTemperatureRow = !rows.empty() && rows.front().isTemperatureRow();
        EXPECT_EQ(hasTemperatureRow, c.temperatureRow) << c.name;
        // The sources of a case name different pids, so nothing merges and the counts simply add
        // up: a hung application on a hot machine gives 0 + 1 + 0 + 1 = 2 rows.
        EXPECT_EQ(rows.size(),
                  c.cpuRows.size() + c.hungApps.size() + c.growers.size() + (c.temperatureRow ? 1 : 0))
            << c.name;
    }
}

TEST(RowComposition, TheTemperatureRowAlone) {
    RowsHarness h;
    h.sensors->readings = {96};
    auto& m = run(h, {});
    const auto rows = RowsTestAccess::composeRows(m, {});
    ASSERT_EQ(rows.size(), 1u);
    const auto& row = rows[0];
    // The literal pins the value of temperatureRowID: the lowest 32-bit integer, which no process
    // has as its pid.
    EXPECT_EQ(row.id, -2147483648);
    EXPECT_EQ(row.displayName, "CPU temp");
    EXPECT_EQ(row.temperatureCelsius, 96);
    EXPECT_EQ(row.cpuPercent, 0);
    EXPECT_FALSE(row.icon || row.memoryBytes || row.footprintBytes || row.appURL || row.startTime ||
                 row.growthBytes || row.growthMinutes || row.isApp || row.isNotResponding);
}

TEST(RowComposition, AGroupInBothSetsIsAMemoryRowOnlyWhenItsMemoryShareIsLarger) {
    struct Case {
        std::uint64_t footprint;
        bool memoryRow;
    };
    // 8 GiB of 64 GiB is 12.5 %, the group's CPU share.
    const Case cases[] = {{8 * GiB, false}, {8 * GiB + 64 * GiB / 10'000, true}};
    for (const auto& c : cases) {
        RowsHarness h;
        h.host->memory = 64 * GiB;
        h.host->level = 10; // pressure 90, over the RAM limit of 80
        h.addProcess(10, c.footprint);
        auto& m = run(h, {{10, 12.5}});
        const auto rows = RowsTestAccess::composeRows(m, {10});
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].memoryBytes.has_value(), c.memoryRow);
        if (c.memoryRow) {
            EXPECT_EQ(rows[0].memoryBytes, c.footprint);
        }
        // The footprint is filled in for both kinds of row; memoryBytes is what tells a memory row
        // apart.
        EXPECT_EQ(rows[0].footprintBytes, c.footprint);
        EXPECT_EQ(rows[0].cpuPercent, 12.5);
    }
}

TEST(RowComposition, ZoneRankComesBeforeMagnitudeAndTiesKeepTheirOrder) {
    RowsHarness h;
    h.host->memory = 64 * GiB;
    h.addProcess(11);
    h.addProcess(12);
    h.addProcess(15, 8 * GiB); // 12.5 % of memory
    h.addProcess(20, 8 * GiB);
    h.addProcess(30, 16 * GiB);                         // 25 %
    auto& m = run(h, {{11, 12.5}, {12, 12.5}}, 50, 60); // CPU zone orange

    // RAM under its limit: the memory rows rank quiet, after the CPU rows, whatever their size.
    RowsTestAccess::growingMemory(m) = {{30, {GiB, 10}}};
    EXPECT_EQ(compose(m, {12, 11}), (std::vector<pid_t>{12, 11, 30}));

    // RAM in the orange too: the kinds interleave by magnitude; equal ones keep the CPU order,
    // then ascending pid.
    h.host->level = 10; // pressure 90 against 80: orange
    // The monitor needs a tick to see the new level, and both processes must gain 12.5 again, or
    // their shares would drop to 0.
    h.load({{11, 12.5}, {12, 12.5}}, 60);
    // With no growers left, the memory rows come from pressure alone. 30 and 15 hold 24 of the
    // groups' 32 GiB, which is not yet enough, so 20 is selected too.
    RowsTestAccess::growingMemory(m).clear();
    EXPECT_EQ(m.memoryZone(), LoadZone::orange);
    EXPECT_EQ(m.cpuZone()(), LoadZone::orange);
    EXPECT_EQ(compose(m, {12, 11}), (std::vector<pid_t>{30, 12, 11, 15, 20}));
}

TEST(RowComposition, RowsOfOneApplicationMerge) {
    RowsHarness h;
    addTerminalAndShell(h);
    h.addProcess(60); // two groups of one program outside any application stay apart
    h.addProcess(61);
    h.processes->processes[61].name = h.processes->processes[60].name;
    auto& m = run(h, {{50, 5}, {51, 30}, {60, 8}, {61, 7}});
    EXPECT_EQ(m.rowIdentity(51).appURL, terminalEntry);
    // The shell's heavier row stands for the terminal.
    EXPECT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{51, 60, 61}));

    // A heavier row of the same application takes the place of a hung row.
    h.responsiveness->hung = {50};
    // Applies the new hung state to the shares of the last sweep. A further tick without load
    // would measure 0 for every process.
    m.reselectRows();
    ASSERT_EQ(ids(m.topProcesses()()), (std::vector<pid_t>{51, 60, 61}));
    EXPECT_FALSE(m.topProcesses()()[0].isNotResponding);
}

TEST(RowComposition, EqualWeightsKeepTheFirstRowOfAnApplication) {
    RowsHarness h;
    addTerminalAndShell(h);
    // 50 comes first at equal shares, and a later row of the same application must be strictly
    // heavier to replace it.
    auto& m = run(h, {{50, 20}, {51, 20}});
    EXPECT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{50});
}

TEST(RowComposition, APausedRowIsNeverMergedAway) {
    RowsHarness h;
    addTerminalAndShell(h);
    auto& m = run(h, {{50, 0}, {51, 30}});
    // At 0 % against 30 % the terminal's row would lose to the shell's, as in the merge test
    // above; being paused keeps it, so one application has two rows here.
    RowsTestAccess::setPaused(m, {50});
    m.reselectRows();
    const auto& rows = m.topProcesses()();
    ASSERT_EQ(ids(rows), (std::vector<pid_t>{50, 51}));
    EXPECT_EQ(rows[0].cpuPercent, 0);
    EXPECT_EQ(rows[1].appURL, terminalEntry);
}

TEST(RowComposition, HungAndPausedApplications) {
    RowsHarness h;
    h.addProcess(10);
    h.addProcess(20);
    h.applications->running = {{10, std::nullopt, "Paused", "", true}, {90, std::nullopt, "Gone", "", true}};
    h.responsiveness->hung = {10, 90};
    auto& m = run(h, {{10, 0}, {20, 30}});
    RowsTestAccess::setPaused(m, {10});
    m.reselectRows();
    const auto& rows = m.topProcesses()();
    // 90 answers nothing and was not swept: no share, no footprint. 10 is paused, not hung.
    ASSERT_EQ(ids(rows), (std::vector<pid_t>{90, 10, 20}));
    EXPECT_TRUE(rows[0].isNotResponding);
    EXPECT_EQ(rows[0].cpuPercent, 0);
    EXPECT_FALSE(rows[0].footprintBytes);
    EXPECT_FALSE(rows[0].startTime);
    EXPECT_FALSE(rows[1].isNotResponding);
    // 20 was swept and has a start time, so the empty one of 90 comes from its missing reading.
    EXPECT_TRUE(rows[2].startTime);
}

TEST(RowComposition, RowsCarryTheGroupsFigures) {
    RowsHarness h;
    // Both processes lie under one application directory and form a group led by 30. The row adds
    // up their shares (10 + 15 = 25) and footprints (100 + 200 = 300), but takes the start time of
    // the leader, 42, not 43.
    h.processes->add(30, "/opt/Main.app/Contents/MacOS/Main", 0, 100, 42);
    h.processes->add(31, "/opt/Main.app/Contents/MacOS/Helper", 0, 200, 43);
    h.applications->running = {{30, "/opt/Main.app", "Main", "main-icon", true}};
    auto& m = run(h, {{30, 10}, {31, 15}});
    // Growth is keyed by the group's leader, so the entry for 30 shows on the row of the whole
    // group.
    RowsTestAccess::growingMemory(m) = {{30, {5000, 12}}};
    m.reselectRows();
    ASSERT_EQ(m.topProcesses()().size(), 1u);
    const auto& row = m.topProcesses()()[0];
    EXPECT_EQ(row.id, 30);
    EXPECT_EQ(row.displayName, "Main");
    EXPECT_EQ(row.icon, "main-icon");
    EXPECT_EQ(row.appURL, "/opt/Main.app");
    EXPECT_TRUE(row.isApp);
    EXPECT_EQ(row.cpuPercent, 25);
    EXPECT_EQ(row.footprintBytes, 300u);
    EXPECT_EQ(row.startTime, 42u);
    EXPECT_EQ(row.growthBytes, 5000u);
    EXPECT_EQ(row.growthMinutes, 12);
}

TEST(RowComposition, NothingToListGivesAnEmptyList) {
    RowsHarness h;
    h.addProcess(10);
    // Busy at 50 stays under the limit of 80, so even a 30 % process is not listed.
    auto& m = run(h, {{10, 30}}, 80, 50);
    EXPECT_TRUE(m.topProcesses()().empty());
}
