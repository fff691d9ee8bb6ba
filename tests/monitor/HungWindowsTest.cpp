/*
 * Runs a process monitor against real child processes and X clients on a private display and
 * checks how windows that stop answering pings appear among the top processes. A test starts its
 * children, enters them in the process table, publishes the windows with setClientList and only
 * then builds the monitor with make(). After that, time moves only when the test steps it: h.tick
 * runs one round of the monitor, 5 s on by default, and scheduler.advance runs what falls due
 * between rounds. The clients record the stamps of the pings they receive, which shows what was
 * really sent.
 */
#include "RowsTestSupport.h"

#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"
#include "common/ManualScheduler.h"
#include "common/XPingClient.h"
#include "common/XvfbServer.h"
#include "platform/linux/PosixProcessSignals.h"
#include "platform/linux/X11Responsiveness.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace sorv;
using namespace sorv::test;

namespace {

// The stamp the probe puts on a ping sent at the clock's present moment.
std::uint32_t stampNow(const ManualClock& clock) {
    // The cast keeps the low 32 bits of the millisecond count, so a stamp wraps after about 49.7
    // days.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(clock.monotonicNow().time_since_epoch())
            .count());
}

// A monitor over real child processes that asks a real X server, on a stepped clock.
class HungWindows : public ::testing::Test {
protected:
    // Members are destroyed in reverse order, so the server, declared first, outlives the monitor
    // and the clients connected to it. The scheduler borrows the harness clock and has to come
    // after h.
    XvfbServer server;
    MonitorHarness h;
    ManualScheduler scheduler{*h.clock};
    ChildProcesses children;
    std::shared_ptr<ChildProcessTable> table = std::make_shared<ChildProcessTable>();
    std::string entry = h.dir.filePath("org.example.Viewer.desktop").toStdString();

    void SetUp() override {
        if (!server.isRunning()) {
            GTEST_SKIP() << "no X server for this test: " << server.failure();
        }
        QFile file(QString::fromStdString(entry));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("[Desktop Entry]\nType=Application\nName=Viewer\nExec=/bin/sleep 1000\n");
    }

    ProcessMonitor& make() {
        auto env = h.environment();
        env.processes = table;
        env.processSignals = std::make_shared<platform::PosixProcessSignals>();
        // The probe shares the harness clock and the manual scheduler, so ping stamps and time
        // limits follow the stepped time and not the real one.
        env.responsiveness =
            std::make_shared<platform::X11Responsiveness>(server.display(), h.clock, scheduler.function());
        env.startsTimer = false;
        h.monitor = std::make_unique<ProcessMonitor>(env);
        return *h.monitor;
    }

    XPingClient client() {
        XPingClient c(children, SORV_PING_CLIENT, server.display(), h.dir.path().toStdString());
        // An ASSERT cannot be used here because it returns without a value, and this method has to
        // return a client.
        EXPECT_TRUE(c.isUp());
        table->listed.insert(c.pid);
        return c;
    }

    // A desktop application of one process, as the desktop would have started it.
    void makeApplication(pid_t pid, const std::string& name) {
        h.applications->units[pid] = entry;
        h.applications->running.push_back({pid, entry, name, "", true});
    }

    ProcessLoad rowFor(pid_t leader) const {
        ProcessLoad row;
        row.id = leader;
        row.startTime = table->startTime(leader);
        row.appURL = entry;
        return row;
    }
};

} // namespace

TEST_F(HungWindows, AWindowThatStopsAnsweringIsListedFirstAsNotRespondingWithinTwoTicks) {
    const XPingClient frozen = client();
    const pid_t paused = children.spawnSleeper();
    table->listed.insert(paused);
    makeApplication(paused, "Viewer");
    server.setClientList({frozen.window});
    auto& m = make();
    h.tick(0);
    h.tick(0);
    ASSERT_TRUE(frozen.waitForPings(1)) << "a process with a window of its own is asked, application or not";
    m.pause(rowFor(paused));
    ASSERT_TRUE(waitUntilStopped(paused));
    h.tick(0);
    ASSERT_TRUE(frozen.waitForPings(2));

    // The first tick after the stop sends a ping that has not waited yet, so only the paused row
    // is listed. At the second tick it has waited 5 s and the frozen client goes first.
    ASSERT_TRUE(children.stop(frozen.pid));
    h.tick(0);
    EXPECT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{paused});
    h.tick(0);
    const auto rows = m.topProcesses()();
    ASSERT_EQ(ids(rows), (std::vector<pid_t>{frozen.pid, paused}));
    EXPECT_TRUE(rows[0].isNotResponding);
    EXPECT_FALSE(rows[1].isNotResponding);

    ::kill(frozen.pid, SIGCONT);
    // The continued client needs real time to take the third ping from its queue; ticking before
    // that could still find it unanswered.
    ASSERT_TRUE(frozen.waitForPings(3));
    h.tick(0);
    EXPECT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{paused});
    m.resume(rowFor(paused));
}

TEST_F(HungWindows, APausedApplicationIsNeverPinged) {
    const XPingClient app = client();
    makeApplication(app.pid, "Viewer");
    server.setClientList({app.window});
    auto& m = make();
    h.tick(0);
    h.tick(0);
    ASSERT_TRUE(app.waitForPings(1));
    std::vector<std::uint32_t> stamps = app.stamps();
    m.pause(rowFor(app.pid));
    ASSERT_TRUE(waitUntilStopped(app.pid));
    // A ping sent during these four ticks would wait in the stopped client's queue and show up as
    // an extra stamp after the resume.
    for (int i = 0; i < 4; ++i) {
        h.tick(0);
        const ProcessLoad* row = rowOf(m.topProcesses()(), app.pid);
        ASSERT_NE(row, nullptr);
        EXPECT_FALSE(row->isNotResponding);
    }

    // Continued, it answers whatever reached it while it was stopped: only the ping of the tick after.
    m.resume(rowFor(app.pid));
    h.tick(0);
    stamps.push_back(stampNow(*h.clock));
    ASSERT_TRUE(app.waitForPings(2));
    EXPECT_EQ(app.stamps(), stamps);
}

TEST_F(HungWindows, AHungWindowOfAMemberListsItsApplicationsRow) {
    const pid_t leader = children.spawnSleeper();
    table->listed.insert(leader);
    makeApplication(leader, "Viewer");
    const XPingClient helper = client();
    h.applications->units[helper.pid] = entry;
    server.setClientList({helper.window});
    auto& m = make();
    ASSERT_TRUE(children.stop(helper.pid));
    // The first two ticks get the ping sent and the third finds it 5 s overdue. The helper has no
    // entry among the running applications, only the same unit as the leader, so the leader's row
    // carries the hang.
    h.tick(0);
    h.tick(0);
    h.tick(0);
    const auto rows = m.topProcesses()();
    ASSERT_EQ(ids(rows), std::vector<pid_t>{leader});
    EXPECT_TRUE(rows[0].isNotResponding);
    EXPECT_EQ(rows[0].displayName, "Viewer");
}

TEST_F(HungWindows, AHangFoundBetweenTicksIsListedAtOnce) {
    const XPingClient app = client();
    server.setClientList({app.window});
    auto& m = make();
    ASSERT_TRUE(children.stop(app.pid));
    h.tick(0);
    h.tick(0);
    // The timer came a little early: the ping has waited just short of its time.
    h.tick(0, 4.99);
    EXPECT_TRUE(m.topProcesses()().empty());
    // The wait grows from 4.99 s to 5.01 s without a tick, so the scheduled check alone has to put
    // the row in the list.
    scheduler.advance(0.02);
    ASSERT_EQ(ids(m.topProcesses()()), std::vector<pid_t>{app.pid});
    EXPECT_TRUE(m.topProcesses()()[0].isNotResponding);
}
