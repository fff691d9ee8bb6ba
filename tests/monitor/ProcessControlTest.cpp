#include "common/MonitorHarness.h"

#include "common/CapturedStderr.h"
#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"
#include "common/FileSizeLimit.h"
#include "monitor/ProcessEvents.h"
#include "platform/linux/PosixProcessSignals.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace sorv;
using namespace sorv::test;

namespace {

// Real signals, each one noted; init, process groups and the test itself are never reached.
class RecordingSignals final : public platform::ProcessSignals {
public:
    std::vector<std::pair<pid_t, int>> sent;
    // Looks at the world just before each signal goes out.
    std::function<void(pid_t pid, int signal)> beforeSend;

    bool send(pid_t pid, int signal) override {
        if (beforeSend) {
            beforeSend(pid, signal);
        }
        sent.emplace_back(pid, signal);
        if (pid < 2 || pid == ::getpid()) {
            return false;
        }
        return real_.send(pid, signal);
    }
    bool wasSent(pid_t pid, int signal) const {
        return std::find(sent.begin(), sent.end(), std::pair{pid, signal}) != sent.end();
    }
    // Any signal but the existence probe.
    bool reached(pid_t pid) const {
        return std::any_of(sent.begin(), sent.end(),
                           [&](const auto& s) { return s.first == pid && s.second != 0; });
    }

private:
    platform::PosixProcessSignals real_;
};

class RecordingEvents final : public ProcessEvents {
public:
    explicit RecordingEvents(std::vector<std::string>& log) : log_(log) {}
    void processPaused(const ProcessLoad&) override { log_.push_back("paused"); }
    void processResumed(const ProcessLoad&) override { log_.push_back("resumed"); }
    void processKilled(const ProcessLoad&) override { log_.push_back("killed"); }
    void processRestarted(const ProcessLoad&) override { log_.push_back("restarted"); }

private:
    std::vector<std::string>& log_;
};

std::vector<pid_t> sorted(std::vector<pid_t> pids) {
    std::sort(pids.begin(), pids.end());
    return pids;
}

using Strings = std::vector<std::string>;

std::optional<pid_t> parentOf(pid_t pid) {
    return platform::ProcfsProcessTable().parentPID(pid);
}

bool runsWith(pid_t pid, const std::string& argument) {
    QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
    return cmdline.open(QIODevice::ReadOnly) &&
           cmdline.readAll().split('\0').contains(QByteArray::fromStdString(argument));
}

// A running child of `parent`, if any.
std::optional<pid_t> childOf(pid_t parent) {
    for (const pid_t pid : platform::ProcfsProcessTable().runningPIDs()) {
        if (parentOf(pid) == parent && isAlive(pid)) {
            return pid;
        }
    }
    return std::nullopt;
}

} // namespace

class ProcessControl : public ::testing::Test {
protected:
    MonitorHarness h;
    ChildProcesses children;
    std::shared_ptr<ChildProcessTable> table = std::make_shared<ChildProcessTable>();
    std::shared_ptr<RecordingSignals> processSignals = std::make_shared<RecordingSignals>();
    Strings log;
    std::string entry = h.dir.filePath("org.example.Editor.desktop").toStdString();

    void SetUp() override {
        QFile file(QString::fromStdString(entry));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Editor\nExec=/bin/sleep 1000\n");
    }

    ProcessMonitor& make(pid_t ownPID = 999'999) {
        auto env = h.environment();
        env.processes = table;
        env.processSignals = processSignals;
        env.processEvents = std::make_shared<RecordingEvents>(log);
        env.ownPID = ownPID;
        env.startsTimer = false;
        h.monitor = std::make_unique<ProcessMonitor>(env);
        return *h.monitor;
    }

    pid_t spawn(const std::string& program = "/bin/sleep") {
        const pid_t pid = children.spawnSleeper(program);
        EXPECT_GT(pid, 0) << program;
        table->listed.insert(pid);
        return pid;
    }

    // Processes of one desktop application; the first is its running instance unless told otherwise.
    std::vector<pid_t> spawnApplication(int count, bool withInstance = true) {
        std::vector<pid_t> pids;
        for (int i = 0; i < count; ++i) {
            pids.push_back(spawn());
            h.applications->units[pids.back()] = entry;
        }
        if (withInstance) {
            h.applications->running = {{pids.front(), entry, "Editor", "", true}};
        }
        return pids;
    }

    // The first tick only primes the host counters; the second sweeps and forms the groups.
    void sweep() {
        h.tick(0);
        h.tick(0);
    }

    ProcessLoad rowFor(pid_t leader) const {
        ProcessLoad row;
        row.id = leader;
        row.startTime = table->startTime(leader);
        row.appURL = entry;
        return row;
    }

    std::string copyOfSleep(const std::string& relativePath) const {
        const std::string path = h.dir.filePath(QString::fromStdString(relativePath)).toStdString();
        EXPECT_TRUE(copyProgram("/bin/sleep", path)) << path;
        return path;
    }
};

TEST_F(ProcessControl, ANewMonitorContinuesWhatAnEarlierRunLeftStopped) {
    const pid_t same = children.spawnStopped();
    const pid_t replaced = children.spawnStopped();
    table->listed = {same, replaced};
    h.defaults->setStringList(
        "sorv.pausedProcesses",
        {std::to_string(same) + ":" + std::to_string(*table->startTime(same)),
         std::to_string(replaced) + ":" + std::to_string(*table->startTime(replaced) + 1)});
    make();
    EXPECT_TRUE(sorv::test::waitUntilNotStopped(same));
    EXPECT_TRUE(sorv::test::isStopped(replaced));
    EXPECT_TRUE(h.defaults->stringList("sorv.pausedProcesses").empty());
}

TEST_F(ProcessControl, PauseStopsEveryMemberAndResumeContinuesThem) {
    const auto pids = spawnApplication(3);
    const pid_t leader = pids.front();
    auto& m = make();
    sweep();
    ASSERT_EQ(sorted(m.groupMembers().at(leader)), sorted(pids));

    const auto row = rowFor(leader);
    m.pause(row);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(waitUntilStopped(pid)) << pid;
        EXPECT_EQ(m.stoppedStartTimes().at(pid), table->startTime(pid));
    }
    EXPECT_EQ(m.pausedPIDs()(), std::set<pid_t>{leader});
    EXPECT_EQ(sorted(m.stoppedPIDs().at(leader)), sorted(pids));
    EXPECT_EQ(log, Strings{"paused"});

    m.resume(row);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(waitUntilNotStopped(pid)) << pid;
    }
    EXPECT_TRUE(m.pausedPIDs()().empty());
    EXPECT_TRUE(m.stoppedPIDs().empty());
    EXPECT_TRUE(m.stoppedStartTimes().empty());
    EXPECT_EQ(log, (Strings{"paused", "resumed"}));
}

TEST_F(ProcessControl, PausedProcessesAreRecordedForTheWatchdogUntilResumed) {
    const auto pids = spawnApplication(2);
    const pid_t leader = pids.front();
    auto& m = make();
    sweep();
    const QString pidsFile = QString::fromStdString(h.dataFolder()) + "/paused.pids";

    m.pause(rowFor(leader));
    h.defaults->sync();
    platform::UserDefaults stored(h.settingsPath());
    auto entries = stored.stringList("sorv.pausedProcesses");
    std::sort(entries.begin(), entries.end());
    Strings expected;
    for (const pid_t pid : pids) {
        expected.push_back(std::to_string(pid) + ":" + std::to_string(*table->startTime(pid)));
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(entries, expected);
    QFile file(pidsFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    auto listed = QString::fromUtf8(file.readAll()).split('\n');
    EXPECT_EQ(listed.size(), 2);

    m.resume(rowFor(leader));
    EXPECT_FALSE(QFile::exists(pidsFile));
    platform::UserDefaults after(h.settingsPath());
    EXPECT_TRUE(after.stringList("sorv.pausedProcesses").empty());
}

TEST_F(ProcessControl, PauseLeavesAProcessThatIsNotTheOneExpected) {
    const auto pids = spawnApplication(2);
    const pid_t leader = pids.front(), helper = pids.back();
    const pid_t lone = spawn();
    auto& m = make();
    sweep();

    // The row was listed for an earlier process of the leader's pid.
    auto row = rowFor(leader);
    *row.startTime += 1;
    m.pause(row);
    EXPECT_TRUE(waitUntilStopped(helper));
    EXPECT_FALSE(processSignals->reached(leader));
    EXPECT_FALSE(isStopped(leader));
    EXPECT_EQ(m.stoppedPIDs().at(leader), std::vector<pid_t>{helper});
    EXPECT_FALSE(m.stoppedStartTimes().contains(leader));

    // Nothing stopped: no report, no state.
    auto loneRow = rowFor(lone);
    *loneRow.startTime += 1;
    m.pause(loneRow);
    EXPECT_FALSE(processSignals->reached(lone));
    EXPECT_FALSE(m.pausedPIDs()().contains(lone));
    EXPECT_FALSE(m.stoppedPIDs().contains(lone));
    EXPECT_EQ(log, Strings{"paused"});
}

TEST_F(ProcessControl, AProcessIsStoppedOnlyOnceTheRunningWatchdogsFileListsIt) {
    const auto pids = spawnApplication(2);
    auto& m = make();
    sweep();
    const QString pidsFile = QString::fromStdString(h.dataFolder()) + "/paused.pids";
    std::vector<std::string> seen;
    processSignals->beforeSend = [&](pid_t pid, int signal) {
        if (signal != SIGSTOP) {
            return;
        }
        QFile file(pidsFile);
        const QList<QByteArray> listed =
            file.open(QIODevice::ReadOnly) ? file.readAll().split('\n') : QList<QByteArray>{};
        const std::optional<pid_t> watchdog = m.pauseWatchdogPID();
        seen.push_back(std::string(listed.contains(QByteArray::number(pid)) ? "listed" : "unlisted") +
                       (watchdog && isAlive(*watchdog) ? " watched" : " unwatched"));
    };

    EXPECT_EQ(m.pause(rowFor(pids.front())), PauseOutcome::paused);
    EXPECT_EQ(seen, (Strings{"listed watched", "listed watched"}));
    for (const pid_t pid : pids) {
        EXPECT_TRUE(waitUntilStopped(pid)) << pid;
    }
    children.adopt(m.pauseWatchdogPID());
}

// How the watchdog can come to be out of reach when a pause is asked for.
enum class Unreachable {
    noDataFolder,  // the data folder's place is taken by a regular file: nothing can be made in it
    fileSizeLimit, // the list, longer by the new pause, cannot be written while another one is paused
};

class RefusedPause : public ProcessControl, public ::testing::WithParamInterface<Unreachable> {};

TEST_P(RefusedPause, StopsNothingReportsNothingAndSaysSoOnce) {
    const Unreachable cause = GetParam();
    const auto pids = spawnApplication(2);
    const pid_t earlier = spawn();
    const std::string pidsFile = h.dataFolder() + "/paused.pids";
    if (cause == Unreachable::noDataFolder) {
        QFile file(QString::fromStdString(h.dataFolder()));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    auto& m = make();
    sweep();
    if (cause == Unreachable::fileSizeLimit) {
        ASSERT_EQ(m.pause(rowFor(earlier)), PauseOutcome::paused);
        ASSERT_TRUE(waitUntilStopped(earlier));
        children.adopt(m.pauseWatchdogPID());
        log.clear();
    }
    const auto before = m.stoppedPIDs();

    CapturedStderr said;
    PauseOutcome outcome = PauseOutcome::paused;
    {
        const FileSizeLimit limit(cause == Unreachable::fileSizeLimit ? 3 : RLIM_INFINITY);
        outcome = m.pause(rowFor(pids.front()));
    }
    const std::string text = said.text();

    EXPECT_EQ(outcome, PauseOutcome::refused);
    for (const pid_t pid : pids) {
        EXPECT_FALSE(processSignals->reached(pid)) << pid;
        EXPECT_TRUE(isAlive(pid)) << pid;
        EXPECT_NE(processState(pid), 'T') << pid;
    }
    EXPECT_TRUE(log.empty()) << "no process_paused";
    EXPECT_FALSE(m.pausedPIDs()().contains(pids.front()));
    EXPECT_EQ(m.stoppedPIDs(), before);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1) << text;
    EXPECT_NE(text.find(pidsFile), std::string::npos) << text;
    if (cause == Unreachable::fileSizeLimit) {
        QFile file(QString::fromStdString(pidsFile));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), QByteArray::number(earlier)) << "the running watchdog's list is kept";
        EXPECT_TRUE(isStopped(earlier));
    } else {
        EXPECT_EQ(m.pauseWatchdogPID(), std::nullopt) << "no watchdog for a list it cannot read";
        ASSERT_TRUE(QFile::remove(QString::fromStdString(h.dataFolder())));
    }

    // Once the watchdog can be told again, the same pause goes ahead.
    EXPECT_EQ(m.pause(rowFor(pids.front())), PauseOutcome::paused);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(waitUntilStopped(pid)) << pid;
    }
    EXPECT_EQ(log, Strings{"paused"});
    children.adopt(m.pauseWatchdogPID());
}

INSTANTIATE_TEST_SUITE_P(Causes, RefusedPause,
                         ::testing::Values(Unreachable::noDataFolder, Unreachable::fileSizeLimit),
                         [](const auto& info) {
                             return info.param == Unreachable::noDataFolder ? "NoDataFolder"
                                                                            : "FileSizeLimit";
                         });

class ResumeOfAReusedPid : public ProcessControl, public ::testing::WithParamInterface<bool> {};

TEST_P(ResumeOfAReusedPid, LeavesTheNewProcessAlone) {
    const bool resumeAll = GetParam();
    const auto pids = spawnApplication(2);
    const pid_t leader = pids.front(), helper = pids.back();
    auto& m = make();
    sweep();
    const auto row = rowFor(leader);
    m.pause(row);
    ASSERT_TRUE(waitUntilStopped(helper));

    // The helper's pid now reads as another process.
    table->startTimeShift[helper] = 7;
    if (resumeAll) {
        m.resumeAllPaused();
    } else {
        m.resume(row);
    }
    EXPECT_TRUE(waitUntilNotStopped(leader));
    EXPECT_FALSE(processSignals->wasSent(helper, SIGCONT));
    EXPECT_TRUE(isStopped(helper));
    EXPECT_TRUE(m.stoppedStartTimes().empty());
    EXPECT_TRUE(m.stoppedPIDs().empty());
    EXPECT_TRUE(m.pausedPIDs()().empty());
}

INSTANTIATE_TEST_SUITE_P(ResumeAndResumeAll, ResumeOfAReusedPid, ::testing::Bool());

TEST_F(ProcessControl, ProcessesWithoutRecordsAreSignalledWithoutCheck) {
    auto& m = make();
    sweep();
    // Started after the last sweep, listed without a start time.
    const pid_t late = spawn();
    ProcessLoad row;
    row.id = late;
    m.pause(row);
    EXPECT_TRUE(waitUntilStopped(late));
    EXPECT_EQ(m.stoppedPIDs().at(late), std::vector<pid_t>{late});
    EXPECT_FALSE(m.stoppedStartTimes().contains(late));
    m.resume(row);
    EXPECT_TRUE(waitUntilNotStopped(late));

    // Stopped by someone else: resuming a row with nothing recorded continues its leader.
    const pid_t other = spawn();
    ASSERT_TRUE(children.stop(other));
    m.resume(rowFor(other));
    EXPECT_TRUE(waitUntilNotStopped(other));
    EXPECT_EQ(log, (Strings{"paused", "resumed", "resumed"}));
}

TEST_F(ProcessControl, KillEndsThePausedApplicationThenItsHelpers) {
    const auto pids = spawnApplication(3);
    const pid_t leader = pids.front();
    auto& m = make();
    sweep();
    const auto row = rowFor(leader);

    std::vector<pid_t> expectedMembers{leader};
    for (const pid_t pid : sorted({pids[1], pids[2]})) {
        expectedMembers.push_back(pid);
    }
    const auto members = m.memberPIDs(row);
    EXPECT_EQ(members, expectedMembers);
    EXPECT_FALSE(m.isGone(members));

    m.pause(row);
    ASSERT_TRUE(waitUntilStopped(pids.back()));
    m.kill(row);
    EXPECT_TRUE(m.pausedPIDs()().empty());
    EXPECT_TRUE(m.stoppedPIDs().empty());
    EXPECT_EQ(m.stoppedStartTimes().size(), 3u);
    EXPECT_EQ(log, (Strings{"paused", "killed"}));
    // The instance first; its helpers only once it is gone.
    EXPECT_TRUE(processSignals->wasSent(leader, SIGKILL));
    EXPECT_FALSE(processSignals->wasSent(pids[1], SIGKILL));

    EXPECT_TRUE(QTest::qWaitFor([&] { return m.isGone(members); }, 10'000));
    for (const pid_t pid : pids) {
        EXPECT_TRUE(children.waitForExit(pid)) << pid;
    }
    EXPECT_TRUE(m.isGone({}));
}

TEST_F(ProcessControl, GroupWithoutApplicationInstancesIsKilledAtOnce) {
    const auto program = copyOfSleep("Tool.app/Contents/MacOS/tool");
    const pid_t first = spawn(program), second = spawn(program);
    auto& m = make();
    sweep();
    const pid_t leader = std::min(first, second);
    ASSERT_EQ(sorted(m.groupMembers().at(leader)), sorted({first, second}));
    EXPECT_EQ(m.memberPIDs(rowFor(leader)), sorted({first, second}));

    m.kill(rowFor(leader));
    EXPECT_TRUE(processSignals->wasSent(first, SIGKILL));
    EXPECT_TRUE(processSignals->wasSent(second, SIGKILL));
    EXPECT_TRUE(children.waitForExit(first));
    EXPECT_TRUE(children.waitForExit(second));
}

TEST_F(ProcessControl, HelperSweepSparesAPidTakenByAnotherProcessDuringTheWait) {
    const auto pids = spawnApplication(3);
    const pid_t instance = pids[0], reused = pids[1], helper = pids[2];
    auto& m = make();
    sweep();

    m.kill(rowFor(instance));
    // Before the sweep's first pass a tick reads `reused` as a new process under the same pid.
    table->startTimeShift[reused] = 7;
    h.tick(0);
    ASSERT_EQ(m.previousProcessReadings().at(reused).startTime, table->startTime(reused));

    EXPECT_TRUE(children.waitForExit(instance));
    EXPECT_TRUE(children.waitForExit(helper)); // the sweep has run
    EXPECT_FALSE(processSignals->wasSent(reused, SIGKILL));
    EXPECT_TRUE(isAlive(reused));
}

TEST_F(ProcessControl, HelpersAreLeftAloneOnceTheMonitorIsGone) {
    const auto pids = spawnApplication(2);
    const pid_t instance = pids[0], helper = pids[1];
    auto& m = make();
    sweep();
    m.kill(rowFor(instance));
    h.monitor.reset();
    EXPECT_TRUE(children.waitForExit(instance));
    QTest::qWait(300); // past the pass that would have swept the helpers
    EXPECT_FALSE(processSignals->wasSent(helper, SIGKILL));
    EXPECT_TRUE(isAlive(helper));
}

TEST_F(ProcessControl, RestartKillsThenOpensTheApplicationEntry) {
    const auto pids = spawnApplication(2);
    const pid_t leader = pids.front();
    auto& m = make();
    sweep();

    auto withoutEntry = rowFor(leader);
    withoutEntry.appURL.reset();
    m.restart(withoutEntry);
    EXPECT_TRUE(log.empty());
    EXPECT_TRUE(processSignals->sent.empty());

    bool leaderGoneAtOpen = false;
    h.applications->onOpen = [&](const std::string&) {
        log.push_back("opened");
        leaderGoneAtOpen = !isAlive(leader) && ::kill(leader, 0) != 0;
    };
    m.restart(rowFor(leader));
    EXPECT_EQ(log, (Strings{"restarted", "killed"}));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            for (const pid_t pid : pids) {
                children.reap(pid);
            }
            return !h.applications->opened.empty();
        },
        10'000));
    EXPECT_EQ(h.applications->opened, Strings{entry});
    EXPECT_EQ(log, (Strings{"restarted", "killed", "opened"}));
    EXPECT_TRUE(leaderGoneAtOpen);
    for (const pid_t pid : pids) {
        EXPECT_TRUE(children.waitForExit(pid)) << pid;
    }
}

TEST_F(ProcessControl, ProtectedProcessesAreNeverStoppedOrEnded) {
    // Harmless copies of sleep under the names of the session's own processes, in one application with
    // others.
    std::vector<pid_t> guarded;
    for (const char* name : {"Xwayland", "gnome-session-binary", "systemd", "dbus-daemon", "kwin_wayland"}) {
        guarded.push_back(spawn(copyOfSleep(std::string("session/") + name)));
    }
    const pid_t plain = spawn();
    // Only the exact name counts.
    const pid_t nearMiss = spawn(copyOfSleep("other/xwayland"));
    // Becomes a session process by exec once the sweep has seen it under another name: the sweep takes a
    // process's name once per life, so it stays in the group, and only pause's and kill's own check of the
    // name as it is now spares it.
    const std::string go = h.dir.filePath("go").toStdString();
    const pid_t renamed =
        children.spawn({"/bin/sh", "-c", "while [ ! -e \"$1\" ]; do sleep 0.05; done; exec \"$2\" 1000", "sh",
                        go, copyOfSleep("late/Xwayland")});
    ASSERT_GT(renamed, 0);
    table->listed.insert(renamed);
    std::vector<pid_t> group{plain, nearMiss, renamed};
    for (const pid_t pid : guarded) {
        h.applications->units[pid] = entry;
    }
    for (const pid_t pid : group) {
        h.applications->units[pid] = entry;
    }
    const pid_t own = spawn(); // stands for the monitor's own process
    auto& m = make(own);
    sweep();
    // The session's processes are in no group: no row offers to pause or end them.
    const pid_t leader = *std::min_element(group.begin(), group.end());
    ASSERT_EQ(m.groupMembers().size(), 1u);
    ASSERT_EQ(sorted(m.groupMembers().at(leader)), sorted(group));

    ASSERT_TRUE(QFile(QString::fromStdString(go)).open(QIODevice::WriteOnly));
    ASSERT_TRUE(waitUntil([&] { return table->name(renamed) == "Xwayland"; }));
    m.pause(rowFor(leader));
    EXPECT_TRUE(waitUntilStopped(plain));
    EXPECT_TRUE(waitUntilStopped(nearMiss));
    m.kill(rowFor(leader));
    EXPECT_TRUE(children.waitForExit(plain));
    EXPECT_TRUE(children.waitForExit(nearMiss));
    // Asked for by rows of their own, pause and kill still refuse them.
    for (const pid_t pid : guarded) {
        m.pause(rowFor(pid));
        m.kill(rowFor(pid));
    }
    guarded.push_back(renamed);
    for (const pid_t pid : guarded) {
        SCOPED_TRACE(pid);
        EXPECT_FALSE(processSignals->reached(pid));
        EXPECT_TRUE(isAlive(pid));
        EXPECT_FALSE(isStopped(pid));
    }

    // Resume is not barred: a session process stopped by someone else is continued.
    ASSERT_TRUE(children.stop(guarded.front()));
    m.resume(rowFor(guarded.front()));
    EXPECT_TRUE(waitUntilNotStopped(guarded.front()));
    EXPECT_TRUE(isAlive(guarded.front()));

    log.clear();
    for (const pid_t id : {1, 0, -5, ProcessLoad::temperatureRowID, own}) {
        SCOPED_TRACE(id);
        ProcessLoad row;
        row.id = id;
        m.pause(row);
        EXPECT_FALSE(m.pausedPIDs()().contains(id));
        m.resume(row);
        m.kill(row);
        EXPECT_FALSE(processSignals->reached(id));
    }
    m.resumeAllPaused();
    EXPECT_TRUE(isAlive(own));
    EXPECT_FALSE(isStopped(own));
    // Resume and kill report whatever they manage; a pause that stopped nothing does not.
    EXPECT_EQ(std::count(log.begin(), log.end(), "paused"), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "resumed"), 5);
    EXPECT_EQ(std::count(log.begin(), log.end(), "killed"), 5);
}

TEST_F(ProcessControl, TheShellWatchdogAndItsChildrenAreSpared) {
    const auto paused = spawnApplication(1);
    auto& m = make();
    sweep();
    m.pause(rowFor(paused.front()));
    // Asked of the monitor: a watchdog left by an earlier test in this process may still be winding down.
    const std::optional<pid_t> watchdog = m.pauseWatchdogPID();
    ASSERT_TRUE(watchdog);
    ASSERT_EQ(parentOf(*watchdog), ::getpid());
    ASSERT_TRUE(waitUntil([&] { return runsWith(*watchdog, "sorv-watchdog"); }));
    children.adopt(watchdog);
    // The watchdog waits in `sleep 1` most of the time.
    std::optional<pid_t> sleeper;
    ASSERT_TRUE(waitUntil([&] { return (sleeper = childOf(*watchdog)).has_value(); }));

    // Both run in another application's unit, as they do when Sorv itself runs in one; yet they join no
    // group, so no row and no search result offers them.
    const pid_t plain = spawn();
    const std::string other = h.dir.filePath("org.example.Other.desktop").toStdString();
    for (const pid_t pid : {*watchdog, *sleeper, plain}) {
        table->listed.insert(pid);
        h.applications->units[pid] = other;
    }
    sweep();
    ASSERT_EQ(m.groupMembers().at(plain), std::vector<pid_t>{plain});
    for (const auto& [leader, members] : m.groupMembers()) {
        EXPECT_FALSE(std::count(members.begin(), members.end(), *watchdog)) << leader;
        EXPECT_FALSE(std::count(members.begin(), members.end(), *sleeper)) << leader;
    }
    EXPECT_TRUE(m.searchResults("sh", 30).empty()); // the watchdog is a /bin/sh

    m.pause(rowFor(plain));
    EXPECT_TRUE(waitUntilStopped(plain));
    m.kill(rowFor(plain));
    EXPECT_TRUE(children.waitForExit(plain));
    // Asked for by rows of their own, pause and kill still refuse them.
    for (const pid_t pid : {*watchdog, *sleeper}) {
        m.pause(rowFor(pid));
        m.kill(rowFor(pid));
    }
    EXPECT_FALSE(processSignals->reached(*watchdog));
    EXPECT_FALSE(processSignals->reached(*sleeper));
    EXPECT_TRUE(isAlive(*watchdog));
    EXPECT_FALSE(isStopped(*watchdog));
}

TEST_F(ProcessControl, WaitsAreBoundedWhenTheApplicationDoesNotExit) {
    const pid_t stubborn = spawn();
    const pid_t helper = spawn();
    h.applications->units[stubborn] = entry;
    h.applications->units[helper] = entry;
    h.applications->running = {{stubborn, entry, "Editor", "", true}};
    auto& m = make();
    sweep();
    ASSERT_EQ(sorted(m.groupMembers().at(stubborn)), sorted({stubborn, helper}));
    // From here on the instance's pid reads as another process's: the kill leaves it alone, standing for
    // an instance that will not die.
    const ProcessLoad row = rowFor(stubborn);
    table->startTimeShift[stubborn] = 1;

    bool leaderAliveAtOpen = false;
    h.applications->onOpen = [&](const std::string&) { leaderAliveAtOpen = isAlive(stubborn); };
    m.restart(row);
    EXPECT_FALSE(processSignals->wasSent(helper, SIGKILL));

    // The helper is ended once the instance's wait runs out, the instance still running.
    EXPECT_TRUE(children.waitForExit(helper));
    EXPECT_TRUE(isAlive(stubborn));
    EXPECT_TRUE(h.applications->opened.empty());
    // The relaunch waits out its passes, then opens the application all the same.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !h.applications->opened.empty(); }, 15'000));
    EXPECT_EQ(h.applications->opened, Strings{entry});
    EXPECT_TRUE(leaderAliveAtOpen);
    EXPECT_FALSE(processSignals->reached(stubborn));
}
