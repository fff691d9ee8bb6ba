/*
 * Checks the probe that judges from X pings whether an application hangs, using a private X server
 * and real client processes on a clock the test moves by hand. A test sets the server's client
 * list, then refresh takes in what the server said, isUnresponsive judges a pid and flush sends
 * out what was queued. Clients log the pings they answer, and tests wait for those lines before
 * relying on an answer. Signals and messages are thus real, while the five seconds are counted
 * exactly.
 */
#include "platform/linux/X11Responsiveness.h"
#include "common/ChildProcesses.h"
#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "common/XPingClient.h"
#include "common/XvfbServer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <memory>

using namespace sorv;
using sorv::platform::X11Responsiveness;
using sorv::test::ChildProcesses;
using sorv::test::ManualClock;
using sorv::test::ManualScheduler;
using sorv::test::XPingClient;
using sorv::test::XvfbServer;

namespace {

// A test's own X server with the probe on it, on a clock the test steps.
struct PingFixture : ::testing::Test {
    XvfbServer server;
    ChildProcesses children;
    QTemporaryDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>();
    // Works on the same clock as the probe, so advancing the scheduler also moves the time the
    // probe reads.
    ManualScheduler scheduler{*clock};
    // Declared last so that it is destroyed first, while the server, clock and scheduler it was
    // built on still exist.
    std::unique_ptr<X11Responsiveness> probe;

    void SetUp() override {
        // Skipping in SetUp keeps the test body from running, so the bodies may use the probe
        // without a null check.
        if (!server.isRunning()) {
            GTEST_SKIP() << "no X server for this test: " << server.failure();
        }
        probe = std::make_unique<X11Responsiveness>(server.display(), clock, scheduler.function());
        ASSERT_TRUE(probe->isConnected());
    }

    XPingClient client(bool takesPings = true) {
        XPingClient c(children, SORV_PING_CLIENT, server.display(), folder.path().toStdString(), takesPings);
        // An ASSERT would not compile in a function that returns a value, so a client that failed
        // to start is noted and still returned.
        EXPECT_TRUE(c.isUp());
        return c;
    }

    // One tick's look: what the window system said, then the question.
    bool tick(pid_t pid) {
        probe->refresh();
        return ask(pid);
    }
    // Judges by what was read before, without a refresh. The flush comes after the question
    // because the question may queue a ping, which would otherwise stay in the connection's buffer
    // and never be answered.
    bool ask(pid_t pid) {
        const bool hung = probe->isUnresponsive(pid);
        probe->flush();
        return hung;
    }
};

} // namespace

TEST_F(PingFixture, AWindowThatAnswersKeepsItsApplicationResponding) {
    const XPingClient app = client();
    server.setClientList({app.window});

    EXPECT_FALSE(tick(app.pid));
    ASSERT_TRUE(app.waitForPings(1));
    // A client logs a ping only after the server has handled its answer, so the next tick finds
    // that answer although a full five seconds have passed.
    for (int round = 2; round <= 4; ++round) {
        clock->advance(5);
        EXPECT_FALSE(tick(app.pid)) << "round " << round;
        ASSERT_TRUE(app.waitForPings(round)) << "each round asks again";
    }
    EXPECT_EQ(probe->windowOwners(), std::vector<pid_t>{app.pid});
}

TEST_F(PingFixture, AStoppedClientIsHungOncePingWaitedFiveSecondsAndRespondsAgainWhenContinued) {
    const XPingClient app = client();
    const XPingClient other = client();
    server.setClientList({other.window, app.window});
    ASSERT_TRUE(children.stop(app.pid));

    EXPECT_FALSE(tick(app.pid));
    EXPECT_FALSE(tick(other.pid));
    ASSERT_TRUE(other.waitForPings(1));
    // The ping went out at 0: at 4.9 seconds it is still within its time, and at exactly 5.0 it
    // counts as hung.
    clock->advance(4.9);
    EXPECT_FALSE(tick(app.pid));
    clock->advance(0.1);
    EXPECT_TRUE(tick(app.pid));
    EXPECT_FALSE(ask(other.pid)) << "only the stopped client's own windows count";

    ASSERT_EQ(::kill(app.pid, SIGCONT), 0);
    ASSERT_TRUE(app.waitForPings(1));
    EXPECT_FALSE(tick(app.pid));
}

TEST_F(PingFixture, APingOfTheLastTickThatComesDueJustAfterThisOneIsLookedAtThen) {
    const XPingClient app = client();
    server.setClientList({app.window});
    ASSERT_TRUE(children.stop(app.pid));
    int hangs = 0;
    probe->setOnHang([&] { ++hangs; });

    EXPECT_FALSE(tick(app.pid));
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "a ping just sent waits for the next tick";
    // The ping is now 0.01 seconds short of due, too close to leave to the next tick, so the probe
    // schedules a look of its own. At 4.995 nothing is reported; at 5.005 the hang is, once.
    clock->advance(4.99);
    EXPECT_FALSE(tick(app.pid));
    scheduler.advance(0.005);
    EXPECT_EQ(hangs, 0);
    scheduler.advance(0.01);
    EXPECT_EQ(hangs, 1);
    EXPECT_TRUE(ask(app.pid));
}

TEST_F(PingFixture, ALateLookAfterTheAnswerCameReportsNothing) {
    const XPingClient app = client();
    server.setClientList({app.window});
    ASSERT_TRUE(children.stop(app.pid));
    int hangs = 0;
    probe->setOnHang([&] { ++hangs; });

    EXPECT_FALSE(tick(app.pid));
    clock->advance(4.99);
    EXPECT_FALSE(tick(app.pid));
    ASSERT_EQ(scheduler.pendingCount(), 1u);
    ASSERT_EQ(::kill(app.pid, SIGCONT), 0);
    ASSERT_TRUE(app.waitForPings(1));
    // The look runs at 5.01 seconds with no tick since the answer came, so it has to read the
    // connection itself before it judges.
    scheduler.advance(0.02);
    EXPECT_EQ(hangs, 0);
    EXPECT_FALSE(ask(app.pid));
}

TEST_F(PingFixture, WindowsOutsideThePingProtocolOrTheClientListAreNeverAskedAndRespond) {
    const XPingClient deaf = client(false);
    const XPingClient unlisted = client();
    server.setClientList({deaf.window});
    ASSERT_TRUE(children.stop(deaf.pid));
    ASSERT_TRUE(children.stop(unlisted.pid));

    for (int round = 0; round < 3; ++round) {
        EXPECT_FALSE(tick(deaf.pid));
        EXPECT_FALSE(tick(unlisted.pid));
        // Six seconds are more than the limit, so a ping sent in one round would show as a hang in
        // the next.
        clock->advance(6);
    }
    EXPECT_TRUE(probe->windowOwners().empty());
    ::kill(unlisted.pid, SIGCONT);
    ::kill(deaf.pid, SIGCONT);
    // A later ping would be answered and logged: none came.
    const XPingClient witness = client();
    server.setClientList({deaf.window, witness.window});
    tick(witness.pid);
    // The witness's answer shows that pings do get through, which gives the zero counts below
    // their meaning.
    ASSERT_TRUE(witness.waitForPings(1));
    EXPECT_EQ(deaf.pingsAnswered(), 0);
    EXPECT_EQ(unlisted.pingsAnswered(), 0);
}

TEST_F(PingFixture, AWindowThatLeavesTheClientListNoLongerCounts) {
    const XPingClient app = client();
    server.setClientList({app.window});
    ASSERT_TRUE(children.stop(app.pid));
    EXPECT_FALSE(tick(app.pid));
    clock->advance(5);
    EXPECT_TRUE(tick(app.pid));

    server.setClientList({});
    // The server's notice of the new list arrives in its own time, so the refresh is repeated
    // until it has been read.
    EXPECT_TRUE(test::waitUntil([&] {
        probe->refresh();
        return probe->windowOwners().empty();
    }));
    EXPECT_FALSE(ask(app.pid));
}

TEST(X11Responsiveness, WithoutAnXServerEveryApplicationResponds) {
    X11Responsiveness probe(":4093", std::make_shared<ManualClock>());
    EXPECT_FALSE(probe.isConnected());
    probe.refresh();
    // The test's own process is certainly alive; with no server to ask, the answer falls to
    // responding.
    EXPECT_FALSE(probe.isUnresponsive(::getpid()));
    EXPECT_TRUE(probe.windowOwners().empty());
}
