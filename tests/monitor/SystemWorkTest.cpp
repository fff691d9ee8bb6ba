// What Sorv never pauses or ends is system work: in no group, row or search result, its load in the system
// share that the CPU bar draws faded.
#include "RowsTestSupport.h"

#include <gtest/gtest.h>

#include <optional>

using namespace sorv;
using sorv::test::ids;
using sorv::test::rowOf;
using sorv::test::RowsHarness;

namespace {

constexpr std::uint64_t GiB = 1ull << 30;
const std::string sessionEntry = "/usr/share/applications/org.example.Session.desktop";

struct Process {
    pid_t pid;
    const char* path; // its file name is the process's name
    double share;     // CPU percent of the machine at the measured tick
    std::uint64_t footprint = 0;
    bool inSessionUnit = false;
};

struct ListedRow {
    pid_t id;
    double cpuPercent;
    std::uint64_t footprint;
};

struct Case {
    const char* what;
    std::vector<Process> processes;
    std::optional<pid_t> sessionInstance; // the desktop's running application of the session unit
    double busy;
    std::vector<ListedRow> rows;
    double systemPercent;
    const char* query;
    std::vector<pid_t> found;
};

} // namespace

TEST(SystemWork, IsNeitherListedNorFoundAndItsLoadIsTheSystemShare) {
    const Case cases[] = {
        {"a session process at full load",
         {{40, "/home/u/bin/weston", 95, GiB}, {10, "/usr/bin/editor", 5, GiB}},
         std::nullopt,
         100,
         {{10, 5, GiB}},
         95,
         "weston",
         {}},
        {"only the exact name is protected",
         {{40, "/usr/bin/weston-terminal", 95, GiB}, {10, "/usr/bin/editor", 5, GiB}},
         std::nullopt,
         100,
         {{40, 95, GiB}},
         0,
         "weston",
         {40}},
        {"an application unit whose instance is a session process keeps its other members",
         {{40, "/usr/bin/weston", 60, 4 * GiB, true}, {41, "/usr/lib/session/helper", 20, GiB, true}},
         40,
         100,
         {{41, 20, GiB}},
         80,
         "weston",
         {}},
        {"Sorv's own process",
         {{999'999, "/usr/bin/sorv", 50, GiB}, {10, "/usr/bin/editor", 5, GiB}},
         std::nullopt,
         60,
         {{10, 5, GiB}},
         55,
         "sorv",
         {}},
        {"pid 1",
         {{1, "/sbin/init", 50, GiB}, {10, "/usr/bin/editor", 5, GiB}},
         std::nullopt,
         60,
         {{10, 5, GiB}},
         55,
         "init",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        RowsHarness h;
        std::map<pid_t, double> shares;
        for (const auto& p : c.processes) {
            h.processes->add(p.pid, p.path, 0, p.footprint);
            shares[p.pid] = p.share;
            if (p.inSessionUnit) {
                h.applications->units[p.pid] = sessionEntry;
            }
        }
        if (c.sessionInstance) {
            h.applications->running = {{*c.sessionInstance, sessionEntry, "Session", "", true}};
        }
        auto& m = h.make();
        m.setVisibilityThreshold(10);
        h.tick(c.busy, 1);
        h.tick(c.busy, 1);
        h.load(shares, c.busy);

        const auto& rows = m.topProcesses()();
        ASSERT_EQ(rows.size(), c.rows.size()) << ::testing::PrintToString(ids(rows));
        for (const auto& expected : c.rows) {
            const ProcessLoad* row = rowOf(rows, expected.id);
            ASSERT_NE(row, nullptr) << expected.id;
            EXPECT_NEAR(row->cpuPercent, expected.cpuPercent, 1e-9);
            EXPECT_EQ(row->footprintBytes, expected.footprint);
            // Nothing the row stands for is system work, so its actions reach only what it shows.
            EXPECT_EQ(m.memberPIDs(*row), std::vector<pid_t>{expected.id});
        }
        EXPECT_NEAR(m.systemPercent()(), c.systemPercent, 1e-9);
        EXPECT_NEAR(m.busyPercent()(), c.busy, 1e-9);
        EXPECT_EQ(ids(m.searchResults(c.query, 30)), c.found);
    }
}

TEST(SystemWork, IsNeverReportedAsHung) {
    RowsHarness h;
    h.processes->add(40, "/usr/bin/weston");
    h.processes->add(50, "/usr/bin/xfce4-panel");
    h.processes->add(60, "/usr/bin/editor");
    // A session process the desktop counts as an application, one that only draws windows, and a plain one.
    h.applications->running = {{40, sessionEntry, "Weston", "", true}};
    h.responsiveness->owners = {50, 60};
    h.responsiveness->hung = {40, 50, 60};
    auto& m = h.start(10);
    h.responsiveness->asked.clear();
    EXPECT_EQ(RowsTestAccess::hungAppPIDs(m), std::vector<pid_t>{60});
    EXPECT_EQ(h.responsiveness->asked, std::vector<pid_t>{60});
}

TEST(SystemWork, NamesAreReadOncePerProcessLife) {
    // Counts the name readings of one process.
    class CountingTable final : public platform::ProcessTable {
    public:
        explicit CountingTable(std::shared_ptr<test::FakeProcessTable> table) : table_(std::move(table)) {}
        std::vector<pid_t> runningPIDs() const override { return table_->runningPIDs(); }
        std::optional<platform::ProcessUsage> usage(pid_t pid) const override { return table_->usage(pid); }
        std::optional<std::string> executablePath(pid_t pid) const override {
            return table_->executablePath(pid);
        }
        std::optional<std::string> name(pid_t pid) const override {
            ++names;
            return table_->name(pid);
        }
        std::optional<pid_t> parentPID(pid_t pid) const override { return table_->parentPID(pid); }
        std::optional<std::uint64_t> startTime(pid_t pid) const override { return table_->startTime(pid); }
        mutable int names = 0;

    private:
        std::shared_ptr<test::FakeProcessTable> table_;
    };

    RowsHarness h;
    h.processes->add(40, "/usr/bin/weston", 0, 0, 1);
    auto table = std::make_shared<CountingTable>(h.processes);
    auto env = h.environment();
    env.processes = table;
    h.monitor = std::make_unique<ProcessMonitor>(env);
    for (int i = 0; i < 5; ++i) {
        h.load({{40, 50}}, 60);
    }
    EXPECT_EQ(table->names, 1);
    EXPECT_TRUE(h.monitor->groupMembers().empty());

    // The pid now names another process: its name is read anew, and this one is no session process.
    h.processes->add(40, "/usr/bin/editor", 0, 0, 2);
    h.load({}, 60);
    EXPECT_EQ(table->names, 2);
    EXPECT_EQ(h.monitor->groupMembers().at(40), std::vector<pid_t>{40});
}
