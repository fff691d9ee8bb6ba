#include "RowsTestSupport.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::ids;
using sorv::test::RowsHarness;

namespace {

// A browser of two processes (leader 20), a tool with an accented name, a third program, one
// without a name, and the monitor itself.
ProcessMonitor& machine(RowsHarness& h) {
    h.processes->add(20, "/opt/Browser.app/Contents/MacOS/browser", 0, 1000, 7);
    h.processes->add(21, "/opt/Browser.app/Contents/Helpers/renderer", 0, 3000, 8);
    h.processes->add(30, "/usr/bin/Résumé-tool", 0, 500, 9);
    h.processes->add(40, "/usr/bin/ZAPPA", 0, 100, 10);
    h.processes->add(50, "/usr/bin/unnamed", 0, 100, 11);
    h.processes->processes[50].name = ""; // the kernel gives no name
    h.processes->add(999'999, "/usr/bin/sorv");
    h.applications->running = {{20, "/opt/Browser.app", "Web Browser", "browser", true}};
    auto& m = h.start(10);
    h.load({{20, 5}, {21, 10}, {30, 15}, {40, 1}}, 10);
    return m;
}

} // namespace

TEST(Search, MatchesNamesWithoutRegardToCaseOrAccents) {
    struct Case {
        const char* query;
        std::vector<pid_t> found;
    };
    const Case cases[] = {
        {"  RENDER \n", {20}},   // a member's process name gives its group's row
        {"web", {20}},           // the application's name
        {"resume", {30}},        // accents in the name
        {"RÉSUMÉ", {30}},        // accents in the query
        {"r", {20, 30}},         // equal shares in ascending pid order
        {"zap", {40}},           // capitals in the name
        {"PID 50", {50}},        // the stand-in name of a process without one
        {"sorv", {}},            // never the monitor itself
        {"   ", {}},             // blank
        {"", {}},                // empty
        {"nothing like it", {}}, // no match
    };
    RowsHarness h;
    auto& m = machine(h);
    for (const auto& c : cases) {
        EXPECT_EQ(ids(m.searchResults(c.query, 30)), c.found) << "query '" << c.query << "'";
    }
}

TEST(Search, AGroupIsOneRowUnderItsLeader) {
    RowsHarness h;
    auto& m = machine(h);
    const auto rows = m.searchResults("e", 30); // browser, renderer and Résumé-tool
    ASSERT_EQ(ids(rows), (std::vector<pid_t>{20, 30}));
    const auto& browser = rows[0];
    EXPECT_EQ(browser.displayName, "Web Browser");
    EXPECT_EQ(browser.icon, "browser");
    EXPECT_EQ(browser.appURL, "/opt/Browser.app");
    EXPECT_EQ(browser.cpuPercent, 15);
    EXPECT_EQ(browser.footprintBytes, 4000u);
    EXPECT_EQ(browser.startTime, 7u);
    EXPECT_FALSE(browser.memoryBytes);
    EXPECT_FALSE(browser.isNotResponding);
}

TEST(Search, AProcessStartedSinceTheLastSweepIsItsOwnRow) {
    RowsHarness h;
    auto& m = machine(h);
    h.processes->add(70, "/usr/bin/latecomer", 0, 900);
    const auto rows = m.searchResults("LATE", 30);
    ASSERT_EQ(ids(rows), std::vector<pid_t>{70});
    EXPECT_EQ(rows[0].cpuPercent, 0);
    EXPECT_EQ(rows[0].displayName, "latecomer");
    EXPECT_FALSE(rows[0].footprintBytes);
    EXPECT_FALSE(rows[0].startTime);
}

TEST(Search, TheLimitKeepsTheBusiest) {
    RowsHarness h;
    std::map<pid_t, double> shares;
    for (pid_t pid = 100; pid < 145; ++pid) {
        h.processes->add(pid, "/usr/bin/worker-" + std::to_string(pid));
        shares[pid] = pid - 99; // 101 is busier than 100
    }
    auto& m = h.start(10);
    h.load(shares, 10);
    std::vector<pid_t> busiest;
    for (pid_t pid = 144; pid > 114; --pid) {
        busiest.push_back(pid);
    }
    EXPECT_EQ(ids(m.searchResults("worker", 30)), busiest);
    EXPECT_TRUE(m.searchResults("worker", 0).empty());
}

TEST(Search, APidTakenOverByAnotherProcessIsSearchedByItsNewName) {
    RowsHarness h;
    auto& m = machine(h);
    ASSERT_EQ(ids(m.searchResults("zap", 30)), std::vector<pid_t>{40});
    // ZAPPA ends and its pid goes to a new process, started later; the next sweep reads its start.
    h.processes->add(40, "/usr/bin/quokka", 0, 100, 77);
    h.load({}, 10);
    EXPECT_TRUE(m.searchResults("zap", 30).empty());
    EXPECT_EQ(ids(m.searchResults("quok", 30)), std::vector<pid_t>{40});
}

TEST(Search, ASearchWhileTheRowsArePublishedFindsWhatOneRightAfterFinds) {
    RowsHarness h;
    auto& m = machine(h);
    h.processes->unreadable = {30}; // listed, its figures unreadable this time
    std::vector<std::vector<pid_t>> heard;
    const auto subscription = m.topProcesses().onAssign(
        [&](const std::vector<ProcessLoad>&) { heard.push_back(ids(m.searchResults("e", 30))); });
    h.load({{20, 5}, {21, 10}, {40, 1}}, 10);
    ASSERT_FALSE(heard.empty());
    EXPECT_EQ(heard.back(), ids(m.searchResults("e", 30)));
    EXPECT_EQ(heard.back(), (std::vector<pid_t>{20, 30}));
}

TEST(Search, FindsANameByWhatItsRowShowsAndListsItSafe) {
    RowsHarness h;
    auto& m = machine(h);
    h.processes->add(60, "/usr/bin/painter", 0, 100, 12);
    h.processes->processes[60].name = "a\nb\x1b[31mc";
    h.processes->add(61, "/usr/bin/viewer", 0, 100, 13);
    h.applications->running.push_back({61, std::nullopt, "\u202Egnp.exe", "", true});
    h.load({}, 10); // the sweep that learns of the new application
    struct Case {
        std::string query;
        std::vector<pid_t> found;
        std::string shown;
    };
    const Case cases[] = {
        {"b\u241B[31M", {60}, "a\u240Ab\u241B[31mc"}, // the stand-in as the row shows it
        {"b\x1b[31m", {60}, "a\u240Ab\u241B[31mc"},   // the control itself, pasted
        {"[31mc", {60}, "a\u240Ab\u241B[31mc"},
        {"GNP.EXE", {61}, "\uFFFDgnp.exe"}, // the application's name, in its own order
    };
    for (const auto& c : cases) {
        const auto rows = m.searchResults(c.query, 30);
        EXPECT_EQ(ids(rows), c.found) << "query '" << c.query << "'";
        if (!rows.empty()) {
            EXPECT_EQ(rows[0].displayName, c.shown) << "query '" << c.query << "'";
        }
    }
}
