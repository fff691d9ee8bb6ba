/*
 * Checks how a ProcessMonitor finds the name, icon and application of a process, and which
 * applications it reports as not responding. A test fills the harness's processes, applications
 * and hung pids, starts the monitor and asks it by pid. An identity comes from the running
 * application with that pid, else from the enclosing bundle or the unit's desktop entry, else from
 * a parent; in the last two cases the process keeps its own name.
 */
#include "RowsTestSupport.h"

#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::RowsHarness;

namespace {

const std::string terminalEntry = "/usr/share/applications/org.example.Terminal.desktop";
const std::string editorEntry = "/usr/share/applications/org.example.Editor.desktop";

} // namespace

TEST(ProcessIdentity, ADesktopApplicationAndAShellItStarted) {
    RowsHarness h;
    h.processes->add(50, "/usr/libexec/terminal-server");
    h.processes->add(51, "/usr/bin/bash");
    h.processes->processes[51].parent = 50;
    h.processes->add(52, "/usr/bin/nameless");
    // The path still ends in a usable name, yet the row is expected to read "pid 52": an empty
    // process name falls back to the pid, not to the path.
    h.processes->processes[52].name = "";
    h.applications->running = {{50, terminalEntry, "Terminal", "utilities-terminal", true}};
    auto& m = h.start(10);

    const auto& terminal = m.rowIdentity(50);
    EXPECT_EQ(terminal.name, "Terminal");
    EXPECT_EQ(terminal.icon, "utilities-terminal");
    EXPECT_EQ(terminal.appURL, terminalEntry);
    EXPECT_TRUE(terminal.isApp);

    // The shell keeps its own name but borrows the terminal's icon and application.
    const auto& shell = m.rowIdentity(51);
    EXPECT_EQ(shell.name, "bash");
    EXPECT_EQ(shell.icon, "utilities-terminal");
    EXPECT_EQ(shell.appURL, terminalEntry);
    EXPECT_FALSE(shell.isApp);

    const auto& nameless = m.rowIdentity(52);
    EXPECT_EQ(nameless.name, "pid 52");
    EXPECT_FALSE(nameless.icon);
    EXPECT_FALSE(nameless.appURL);
}

// Process 60 is a child of the terminal throughout, so seeing the terminal's entry and icon means
// that bundle and unit gave nothing. An application found with an empty icon still ends the
// search: the icon is left unset, not borrowed from the terminal.
TEST(ProcessIdentity, TheEnclosingApplicationComesBeforeTheParents) {
    struct Case {
        const char* name;
        std::string path;
        std::map<pid_t, std::string> units;
        // Keyed by the exact text of the bundle path or entry. "/opt/x/../Tool.app" is found only
        // as written; a lookup under "/opt/Tool.app" would miss it and fall through to the parent.
        std::map<std::string, platform::ApplicationInfo> infos;
        std::optional<std::string> appURL;
        std::optional<std::string> icon;
    };
    const Case cases[] = {
        {"a bundle the desktop knows, as written on the path",
         "/opt/x/../Tool.app/Contents/MacOS/Tool",
         {},
         {{"/opt/x/../Tool.app", {"Tool", "tool-icon", true}}},
         "/opt/x/../Tool.app",
         "tool-icon"},
        {"a bundle the desktop does not know: the parent's",
         "/opt/Tool.app/Contents/MacOS/Tool",
         {},
         {},
         terminalEntry,
         "utilities-terminal"},
        {"only the outermost bundle is tried",
         "/opt/Outer.app/Inner.app/tool",
         {},
         {{"/opt/Outer.app/Inner.app", {"Inner", "inner", true}}},
         terminalEntry,
         "utilities-terminal"},
        {"the desktop entry of the process's unit",
         "/usr/lib/editor/helper",
         {{60, editorEntry}},
         {{editorEntry, {"Editor", "editor-icon", true}}},
         editorEntry,
         "editor-icon"},
        {"an entry without an icon",
         "/usr/lib/editor/helper",
         {{60, editorEntry}},
         {{editorEntry, {"Editor", "", true}}},
         editorEntry,
         std::nullopt},
    };
    for (const auto& c : cases) {
        RowsHarness h;
        h.processes->add(50, "/usr/libexec/terminal-server");
        h.processes->add(60, c.path);
        h.processes->processes[60].parent = 50;
        h.applications->running = {{50, terminalEntry, "Terminal", "utilities-terminal", true}};
        h.applications->units = c.units;
        h.applications->infos = c.infos;
        auto& m = h.start(10);
        const auto& identity = m.rowIdentity(60);
        EXPECT_EQ(identity.appURL, c.appURL) << c.name;
        EXPECT_EQ(identity.icon, c.icon) << c.name;
        EXPECT_FALSE(identity.isApp) << c.name;
        EXPECT_EQ(identity.name, c.path.substr(c.path.rfind('/') + 1)) << c.name;
    }
}

// From 100 the walk tries 101, 102, 103 and 104 and then gives up, so an application at 105 isn't
// found. In the last case pid 1 is only two steps away and is listed as running, yet it isn't
// taken as the owner.
TEST(ProcessIdentity, TheParentWalkStopsAtInitAndAfterFourParents) {
    struct Case {
        const char* name;
        std::vector<pid_t> chain; // 100's parent, its parent, ...; the last one's parent is 1
        pid_t application;
        bool found;
    };
    const Case cases[] = {
        {"the fourth parent", {101, 102, 103, 104}, 104, true},
        {"the fifth parent is too far", {101, 102, 103, 104, 105}, 105, false},
        {"init ends the walk", {101}, 1, false},
    };
    for (const auto& c : cases) {
        RowsHarness h;
        h.addProcess(100, 0, c.chain.front());
        for (std::size_t i = 0; i < c.chain.size(); ++i) {
            h.addProcess(c.chain[i], 0, i + 1 < c.chain.size() ? c.chain[i + 1] : 1);
        }
        h.applications->running = {{c.application, editorEntry, "Editor", "editor", true}};
        auto& m = h.start(10);
        EXPECT_EQ(m.owningAppURL(100).has_value(), c.found) << c.name;
        EXPECT_EQ(m.icon(100).has_value(), c.found) << c.name;
    }
}

TEST(ProcessIdentity, IsWorkedOutOncePerProcess) {
    RowsHarness h;
    // The last argument tells apart the processes that hold this pid: 1 here, 2 for the one that
    // takes it over later.
    h.processes->add(50, "/usr/bin/editor", 0, 0, 1);
    h.applications->running = {{50, editorEntry, "Editor", "editor", true}};
    auto& m = h.start(10);
    EXPECT_EQ(m.rowIdentity(50).name, "Editor");

    // Changes the name after the first lookup; the old one must survive the next tick.
    h.applications->running = {{50, editorEntry, "Renamed", "editor", true}};
    h.tick(10, 1);
    EXPECT_EQ(m.rowIdentity(50).name, "Editor");

    // Another process under the same pid is worked out anew.
    h.processes->add(50, "/usr/bin/other", 0, 0, 2);
    h.applications->running.clear();
    h.tick(10, 1);
    EXPECT_EQ(m.rowIdentity(50).name, "other");
    EXPECT_FALSE(m.rowIdentity(50).isApp);
}

TEST(HangDetection, ReportsUnresponsiveApplicationsButNeverPausedOnesOrItself) {
    RowsHarness h;
    h.applications->running = {
        {30, std::nullopt, "Hung", "", true},        {10, std::nullopt, "Also hung", "", true},
        {20, std::nullopt, "Paused", "", true},      {999'999, std::nullopt, "Sorv", "", true},
        {40, std::nullopt, "Background", "", false}, {50, std::nullopt, "Fine", "", true},
    };
    h.responsiveness->hung = {10, 20, 30, 40, 999'999};
    auto& m = h.start(10);
    RowsTestAccess::setPaused(m, {20});
    // The order is that of the running list, 30 before 10, not that of the pids. 20 is paused,
    // 999'999 is the monitor's own pid, 40 isn't flagged as an application and 50 isn't hung.
    EXPECT_EQ(RowsTestAccess::hungAppPIDs(m), (std::vector<pid_t>{30, 10}));
}

TEST(HangDetection, WithoutAResponsivenessProbeNothingIsHung) {
    RowsHarness h;
    h.applications->running = {{30, std::nullopt, "Hung", "", true}};
    auto env = h.environment();
    env.responsiveness = nullptr;
    h.monitor = std::make_unique<ProcessMonitor>(env);
    h.tick(10, 1);
    h.tick(10, 1);
    EXPECT_TRUE(RowsTestAccess::hungAppPIDs(*h.monitor).empty());
}

// The expected questions, traced: 50 is asked as a running application and isn't hung, 51 is hung
// and so reports its group as 50, and 52 then needs no question. 60 and 80 belong to no
// application and are reported under their own pids, 80 even without an entry in the process
// table. 70 and 71 are skipped for the pause, 999'999 for being the monitor itself.
TEST(HangDetection, AProcessWithWindowsIsAskedForItsGroupOnceAndNeverWhenPausedOrSorvItself) {
    RowsHarness h;
    const std::string viewer = "/usr/share/applications/viewer.desktop";
    const std::string editor = "/usr/share/applications/editor.desktop";
    for (const pid_t pid : {50, 51, 52, 60, 70, 71}) {
        h.addProcess(pid);
    }
    h.applications->units = {{50, viewer}, {51, viewer}, {52, viewer}, {70, editor}, {71, editor}};
    h.applications->running = {{50, viewer, "Viewer", "", true}, {70, editor, "Editor", "", true}};
    // 51 and 52 draw the viewer's windows, 60 is a program of its own, 71 the paused editor's helper.
    h.responsiveness->owners = {51, 52, 60, 71, 999'999, 80};
    h.responsiveness->hung = {51, 52, 60, 71, 999'999, 80};
    auto& m = h.start(10);
    RowsTestAccess::setPaused(m, {70});
    // Forgets whatever was asked before, so that the list holds the questions of one call.
    h.responsiveness->asked.clear();

    EXPECT_EQ(RowsTestAccess::hungAppPIDs(m), (std::vector<pid_t>{50, 60, 80}));
    EXPECT_EQ(h.responsiveness->asked, (std::vector<pid_t>{50, 51, 60, 80}));
}
