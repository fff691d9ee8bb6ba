/*
 * Checks how a process is tied to the desktop entry of its application through the systemd unit in
 * its cgroup path. The tests fill a fixture with a made-up procfs and a data folder, build a
 * DesktopApplications on both, and compare its answers with the paths of the entries written.
 * Lookups by pid, sweeps over the running processes and the reading of entries work on these files
 * alone. The tests that open an entry start real commands, which report back through files in a
 * temporary folder, so those tests wait for a file before they look at it.
 */
#include "platform/linux/DesktopApplications.h"

#include "common/CgroupFixture.h"
#include "common/FakeServiceManager.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

namespace sorv::platform {
namespace {

using test::CgroupFixture;

// The cgroup folder in which the systemd manager of user 1000 keeps application units. It ends in
// a slash so that a unit's name can be appended directly.
const std::string userApps = "/user.slice/user-1000.slice/user@1000.service/app.slice/";

// The extra text lands after the Exec line and still inside the section, so it must be whole
// "Key=value" lines, each with its own line break.
std::string entryText(const std::string& name, const std::string& extra = {}) {
    return "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true\n" + extra;
}

// A file that cannot be opened reads as empty, so callers cannot tell a missing file from an empty
// one. waitForFile() relies on that.
std::string readText(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
}

// Waits for content rather than existence, because a shell redirection creates its file before
// anything is written to it. Gives false if the file is still empty after ten seconds.
bool waitForFile(const std::string& path) {
    return QTest::qWaitFor([&] { return !readText(path).empty(); }, 10000);
}

// Restores an environment variable when the test ends.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value) : name_(name) {
        // The old value is copied, since the setenv() below may invalidate the pointer that
        // getenv() returned.
        if (const char* old = std::getenv(name)) {
            old_ = old;
        }
        setenv(name, value, 1);
    }
    ~ScopedEnv() {
        if (old_) {
            setenv(name_, old_->c_str(), 1);
        } else {
            // A variable that was not set before is removed again; setting it to an empty string
            // would leave it defined.
            unsetenv(name_);
        }
    }

private:
    // Only the pointer is kept, so the name must outlive this object, as a string literal does.
    const char* name_;
    // Empty when the variable was not set at all, which differs from holding an empty string.
    std::optional<std::string> old_;
};

TEST(DesktopApplications, FindsTheApplicationOfEachKindOfUnit) {
    CgroupFixture fixture;
    // Both "firefox" and "org.mozilla.firefox" exist, so a lookup that cut an id down to its last
    // part would find the wrong entry. "xdg-user-dirs" has hyphens of its own, which unit names
    // carry escaped.
    for (const char* id : {"org.gnome.Terminal", "firefox", "org.mozilla.firefox", "xdg-user-dirs"}) {
        fixture.addDesktopEntry(id, entryText(id));
    }
    // This entry can be found by its id, yet it is a link and not an application, so its case
    // below expects nothing.
    fixture.addDesktopEntry("org.example.Link", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://x/\n");
    // Outside the applications folder: an id must not reach it.
    std::ofstream(fixture.dataFolder() + "/escape.desktop") << entryText("Escape");

    // The cgroup text is the whole content of a process's cgroup file, one
    // "number:controllers:path" line for each hierarchy.
    struct Case {
        const char* cgroup;
        const char* id; // nullptr: no application
    };
    // The unit's name carries the id between "app-", a launcher's name that may be absent, and a
    // trailing "-number" or "@instance". Hyphens inside the id are escaped:
    // "app-gnome-xdg\x2duser\x2ddirs-5123.scope" gives "xdg-user-dirs". Where two hierarchies both
    // name a unit, the "0::" line wins even when it comes second. The name "..\x2fescape" decodes
    // to "../escape", which would lead from the applications folder to the file written above.
    const Case cases[] = {
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.gnome.Terminal-1234.scope\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal@abc.service\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal-77.scope\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-org.gnome.Terminal.service\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-xdg\\x2duser\\x2ddirs@autostart.service\n",
         "xdg-user-dirs"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-xdg\\x2duser\\x2ddirs-5123.scope\n",
         "xdg-user-dirs"},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-flatpak-org.mozilla.firefox-12345.scope\n",
         "org.mozilla.firefox"},
        // A subgroup inside the unit still belongs to it.
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-7.scope/tab\n", "firefox"},
        // The unified hierarchy unused: systemd's own v1 hierarchy tells.
        {"12:pids:/user.slice\n1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-firefox-42.scope\n0::/\n",
         "firefox"},
        {"1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-42.scope\n",
         "firefox"},
        {"1:name=systemd:/user.slice/user-1000.slice/user@1000.service/app.slice/app-firefox-42.scope\n"
         "0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.gnome.Terminal-9.scope\n",
         "org.gnome.Terminal"},
        {"0::/user.slice/user-1000.slice/session-2.scope\n", nullptr},
        {"0::/user.slice/user-1000.slice/user@1000.service/init.scope\n", nullptr},
        {"0::/user.slice/user-1000.slice/user@1000.service\n", nullptr},
        {"0::/system.slice/cron.service\n", nullptr},
        {"0::/\n", nullptr},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/"
         "app-gnome-org.example.Missing-77.scope\n",
         nullptr},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-org.example.Link-77.scope\n",
         nullptr},
        {"0::/user.slice/user-1000.slice/user@1000.service/app.slice/app-gnome-..\\x2fescape-3.scope\n",
         nullptr},
        {"", nullptr},
    };
    // Raised before each use, so the first case is process 101.
    pid_t pid = 100;
    for (const Case& c : cases) {
        fixture.addProcessWithCgroup(++pid, c.cgroup, 1000);
    }
    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    // Counted from the same start and in the same order as above, so that each pid meets the case
    // it was added for.
    pid = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cgroup);
        // The answer is the path of the entry's file, not its id. The first branch is spelled as
        // an optional because a plain string and std::nullopt have no common type.
        const auto expected =
            c.id != nullptr
                ? std::optional<std::string>(fixture.dataFolder() + "/applications/" + c.id + ".desktop")
                : std::nullopt;
        EXPECT_EQ(applications.applicationPathFor(++pid), expected);
    }
    // No such process was added to the fixture.
    EXPECT_EQ(applications.applicationPathFor(99999), std::nullopt);
}

// "firefox" is in both folders and "gimp" in the second only, so this covers both the precedence
// of the first folder and the search going on past it.
TEST(DesktopApplications, TheFirstDataFolderHoldingAnEntryWins) {
    CgroupFixture fixture;
    QTemporaryDir second;
    const std::string secondFolder = second.path().toStdString();
    const std::string mine = fixture.addDesktopEntry("firefox", entryText("Mine"));
    CgroupFixture::writeDesktopEntry(secondFolder, "firefox", entryText("System"));
    const std::string system = CgroupFixture::writeDesktopEntry(secondFolder, "gimp", entryText("GIMP"));
    fixture.addProcess(10, userApps + "app-gnome-firefox-10.scope", 1);
    fixture.addProcess(11, userApps + "app-gnome-gimp-11.scope", 1);

    // The order of this list is the precedence.
    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder(), secondFolder});
    EXPECT_EQ(applications.applicationPathFor(10), mine);
    EXPECT_EQ(applications.applicationPathFor(11), system);
}

TEST(DesktopApplications, ReadsNameIconAndVisibilityFromTheEntry) {
    // Set before any entry is read, so that "Name[de]" is chosen over the plain "Name" below.
    const ScopedEnv language("LANGUAGE", "de");
    CgroupFixture fixture;
    const std::string themed = fixture.addDesktopEntry(
        "org.gnome.Terminal",
        "[Desktop Entry]\nType=Application\nName=Terminal\nName[de]=Konsole\nIcon=utilities-terminal\n"
        "Exec=/bin/true\n");
    // An icon may be a file's path instead of a theme name, and is handed on as written. NoDisplay
    // is what makes this entry not regular.
    const std::string fileIcon = fixture.addDesktopEntry(
        "tool", "[Desktop Entry]\nType=Application\nName=Tool\nIcon=/opt/tool/tool.png\nExec=/bin/true\n"
                "NoDisplay=true\n");
    const std::string plain = fixture.addDesktopEntry("plain", entryText("Plain"));

    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    const auto terminal = applications.info(themed);
    ASSERT_TRUE(terminal);
    EXPECT_EQ(terminal->localizedName, "Konsole");
    EXPECT_EQ(terminal->icon, "utilities-terminal");
    EXPECT_TRUE(terminal->isRegular);

    const auto tool = applications.info(fileIcon);
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->localizedName, "Tool");
    EXPECT_EQ(tool->icon, "/opt/tool/tool.png");
    EXPECT_FALSE(tool->isRegular);

    // An entry without an icon is still a valid entry; its icon is just empty.
    const auto bare = applications.info(plain);
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->icon, "");

    // A path with no file behind it gives nothing, and so does one that is no desktop entry at
    // all.
    EXPECT_FALSE(applications.info(fixture.dataFolder() + "/applications/none.desktop"));
    EXPECT_FALSE(applications.info("/Applications/Main.app"));
}

// The last argument of addProcess() is the start time, and that decides who leads, not the pid. In
// the first unit 300 started at 500, 400 at 700 and 200 at 900, so 300 leads. The result is
// ordered by the leaders' start times: 300 at 500, 900 at 2000, then 50 at 3000.
TEST(DesktopApplications, EachInstanceIsLedByItsOldestProcess) {
    CgroupFixture fixture;
    const std::string terminal =
        fixture.addDesktopEntry("org.gnome.Terminal", entryText("Terminal", "Icon=utilities-terminal\n"));
    const std::string helper = fixture.addDesktopEntry("helper", entryText("Helper", "NoDisplay=true\n"));
    const std::string first = userApps + "app-gnome-org.gnome.Terminal-300.scope";
    const std::string second = userApps + "app-gnome-org.gnome.Terminal-900.scope";
    fixture.addProcess(300, first, 500);
    fixture.addProcess(200, first, 900); // smaller pid, started later: a reused pid number
    // A process in a subgroup counts towards the unit above it and does not make an instance of
    // its own.
    fixture.addProcess(400, first + "/sub", 700);
    fixture.addProcess(900, second, 2000);
    fixture.addProcess(950, second, 2100);
    fixture.addProcess(50, userApps + "app-helper@x.service", 3000);
    // This process and the next started before all others but belong to no known application, so
    // they must not show up in the result.
    fixture.addProcess(60, userApps + "app-gnome-org.example.Missing-60.scope", 10);
    fixture.addProcess(70, "/user.slice/user-1000.slice/session-2.scope", 10);

    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    const auto running = applications.runningApplications();
    // Ends the test on a mismatch, because the lines below index into the list.
    ASSERT_EQ(running.size(), 3u);
    EXPECT_EQ(running[0].pid, 300);
    EXPECT_EQ(running[0].bundlePath, terminal);
    EXPECT_EQ(running[0].localizedName, "Terminal");
    EXPECT_EQ(running[0].icon, "utilities-terminal");
    EXPECT_TRUE(running[0].isRegular);
    EXPECT_EQ(running[1].pid, 900);
    EXPECT_EQ(running[1].bundlePath, terminal);
    // An application that is not regular is still listed, marked as such.
    EXPECT_EQ(running[2].pid, 50);
    EXPECT_EQ(running[2].bundlePath, helper);
    EXPECT_FALSE(running[2].isRegular);
}

// On its own, or taking the listings of a process table that lists before each sweep, as the monitor's does.
TEST(DesktopApplications, FollowsProcessesAsTheyComeAndGo) {
    for (const bool sharesListing : {false, true}) {
        SCOPED_TRACE(sharesListing ? "with the table's listings" : "listing on its own");
        CgroupFixture fixture;
        const std::string terminal = fixture.addDesktopEntry("org.gnome.Terminal", entryText("Terminal"));
        const std::string firefox = fixture.addDesktopEntry("firefox", entryText("Firefox"));
        const std::string terminalUnit = userApps + "app-gnome-org.gnome.Terminal-300.scope";
        fixture.addProcess(300, terminalUnit, 500);
        fixture.addProcess(310, terminalUnit, 600);

        // In the first round the table is null, and the applications list procfs themselves.
        const auto table = sharesListing ? std::make_shared<ProcfsProcessTable>(fixture.procRoot()) : nullptr;
        DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()}, table);
        // The table has to list first, since the sweep takes that listing. The pids it returns are
        // not needed here.
        const auto sweep = [&] {
            if (table) {
                table->runningPIDs();
            }
            return applications.runningApplications();
        };
        auto running = sweep();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, 300);

        // The leader ends: the next oldest leads.
        fixture.removeProcess(300);
        running = sweep();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, 310);

        // The same process is not read again, whatever its files say later.
        fixture.addProcess(310, "/user.slice/user-1000.slice/session-2.scope", 600);
        // Process 310 kept its pid and its start time of 600, so it counts as the process already
        // read, and its earlier unit stands.
        running = sweep();
        ASSERT_EQ(running.size(), 1u);
        EXPECT_EQ(running[0].pid, 310);

        // The pid now names another process, in another application; and a new process starts.
        fixture.replaceProcess(310, userApps + "app-firefox-310.scope", 4000);
        fixture.addProcess(320, terminalUnit, 4100);
        // One sweep has to drop what it knew of the old 310 and pick up 320 as well. They come out
        // in the order of their start times, 4000 and 4100.
        running = sweep();
        ASSERT_EQ(running.size(), 2u);
        EXPECT_EQ(running[0].pid, 310);
        EXPECT_EQ(running[0].bundlePath, firefox);
        EXPECT_EQ(running[1].pid, 320);
        EXPECT_EQ(running[1].bundlePath, terminal);

        // A sweep that follows no new listing lists procfs itself.
        fixture.addProcess(330, userApps + "app-firefox-330.scope", 3000);
        // Called without the table, whose last listing does not hold 330 yet. That process started
        // at 3000, so it comes first, as a second instance of an application already running.
        running = applications.runningApplications();
        ASSERT_EQ(running.size(), 3u);
        EXPECT_EQ(running[0].pid, 330);

        fixture.removeProcess(310);
        fixture.removeProcess(320);
        fixture.removeProcess(330);
        // With its last process gone, no instance is left behind.
        EXPECT_TRUE(sweep().empty());
    }
}

// A sweep has just read each process's unit; asking for one of them does not read it again.
TEST(DesktopApplications, TheApplicationOfASweptProcessIsTheOneTheSweepRead) {
    CgroupFixture fixture;
    const std::string terminal = fixture.addDesktopEntry("org.gnome.Terminal", entryText("Terminal"));
    const std::string firefox = fixture.addDesktopEntry("firefox", entryText("Firefox"));
    fixture.addProcess(300, userApps + "app-gnome-org.gnome.Terminal-300.scope", 500);
    fixture.addProcess(310, "/user.slice/user-1000.slice/session-2.scope", 600);

    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    applications.runningApplications();
    // The files now name another application for 300 and give 310 one for the first time, both
    // with unchanged start times. The answers below must still be those of the sweep.
    fixture.addProcess(300, userApps + "app-firefox-300.scope", 500);
    fixture.addProcess(310, userApps + "app-firefox-310.scope", 600);
    fixture.addProcess(320, userApps + "app-firefox-320.scope", 700);
    EXPECT_EQ(applications.applicationPathFor(300), terminal);
    // That a process has no application is remembered too.
    EXPECT_EQ(applications.applicationPathFor(310), std::nullopt);
    EXPECT_EQ(applications.applicationPathFor(320), firefox); // not swept yet: read now
}

// Folders that do not exist give empty answers rather than an error.
TEST(DesktopApplications, AMissingProcfsGivesNothing) {
    DesktopApplications applications("/nonexistent-proc", {"/nonexistent-share"});
    EXPECT_TRUE(applications.runningApplications().empty());
    EXPECT_EQ(applications.applicationPathFor(1), std::nullopt);
}

TEST(DesktopApplications, OpenRunsTheEntrysCommand) {
    CgroupFixture fixture;
    QTemporaryDir output;
    // The space in the name checks that the quotes in the Exec line keep it one argument.
    const std::string marker = output.path().toStdString() + "/marker file";
    // Field codes with nothing to open stand for nothing.
    const std::string entry = fixture.addDesktopEntry(
        "toucher", "[Desktop Entry]\nType=Application\nName=Toucher\nExec=touch \"" + marker + "\" %U %f\n");
    const std::string broken = fixture.addDesktopEntry(
        "broken", "[Desktop Entry]\nType=Application\nName=Broken\nExec=/nonexistent/binary\n");

    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    ASSERT_TRUE(applications.open(entry));
    // open() does not wait for the command to finish, so the file may appear only later.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(QString::fromStdString(marker)); }, 10000));
    // A command that cannot be started is reported by open() itself.
    EXPECT_FALSE(applications.open(broken));
    EXPECT_FALSE(applications.open(fixture.dataFolder() + "/applications/none.desktop"));
}

TEST(DesktopApplications, TheLaunchedCommandStartsWithNoBlockedSignals) {
    CgroupFixture fixture;
    QTemporaryDir output;
    const std::string report = output.path().toStdString() + "/status";
    // Not through a shell: dash clears its signal mask itself.
    const std::string entry = fixture.addDesktopEntry(
        "masked",
        "[Desktop Entry]\nType=Application\nName=Masked\nExec=cp /proc/self/status " + report + "\n");

    sigset_t terminate;
    sigemptyset(&terminate);
    sigaddset(&terminate, SIGTERM);
    sigset_t previous;
    // A child process inherits the signal mask of the thread that starts it, and the mask survives
    // exec. Blocking SIGTERM here would therefore reach the command unless open() resets it.
    ASSERT_EQ(pthread_sigmask(SIG_BLOCK, &terminate, &previous), 0);
    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    const bool opened = applications.open(entry);
    sigset_t during;
    // Restored before the assertions below, since a failing one leaves the test at once and
    // SIGTERM would stay blocked for later tests. The mask read back also shows that open() left
    // the caller's own mask alone.
    pthread_sigmask(SIG_SETMASK, &previous, &during);
    ASSERT_TRUE(sigismember(&during, SIGTERM));
    ASSERT_TRUE(opened);

    ASSERT_TRUE(waitForFile(report));
    // SigBlk is a hexadecimal mask with one bit for each signal. A SIGTERM still blocked, signal
    // 15, would show as 0000000000004000.
    EXPECT_NE(readText(report).find("\nSigBlk:\t0000000000000000\n"), std::string::npos) << readText(report);
}

TEST(DesktopApplications, TheLaunchedProcessIsGivenAUnitOfItsOwn) {
    test::FakeServiceManager manager;
    // The fake manager needs a bus to be reached on.
    if (!manager.isRunning()) {
        GTEST_SKIP() << "no dbus-daemon here";
    }
    CgroupFixture fixture;
    QTemporaryDir output;
    const std::string pidFile = output.path().toStdString() + "/pid";
    // The hyphen in the id must come out escaped in the unit's name, or it would look like the end
    // of the id. The shell writes down its own pid, which the unit has to carry.
    const std::string entry = fixture.addDesktopEntry(
        "org.example.Relaunch-me", "[Desktop Entry]\nType=Application\nName=Relaunch\nExec=/bin/sh -c 'echo "
                                   "$$ > " +
                                       pidFile + "'\n");

    DesktopApplications applications(fixture.procRoot(), {fixture.dataFolder()});
    ASSERT_TRUE(applications.open(entry));
    ASSERT_TRUE(waitForFile(pidFile));
    // Cuts off the line break that echo adds.
    const std::string pid = readText(pidFile).substr(0, readText(pidFile).find('\n'));

    const auto unit = manager.waitForUnit(std::chrono::seconds(10));
    ASSERT_TRUE(unit);
    EXPECT_EQ(unit->name, "app-sorv-org.example.Relaunch\\x2dme-" + pid + ".scope");
    // The unit is made for the launched process alone.
    ASSERT_EQ(unit->pids.size(), 1u);
    EXPECT_EQ(std::to_string(unit->pids[0]), pid);

    // Processes in that unit belong to the entry that was opened.
    fixture.addProcess(4242, userApps + unit->name, 1);
    // Closes the circle: the name made when launching is decoded by the same lookup that serves
    // other launchers' units.
    EXPECT_EQ(applications.applicationPathFor(4242), entry);
}

} // namespace
} // namespace sorv::platform
