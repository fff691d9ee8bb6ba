/*
 * Checks what a WaylandOutputs probe reports about a compositor's outputs by scripting a test
 * compositor and comparing lists of CompositorOutput. The usual path is to start the display, add
 * outputs, build the probe on the display's socket path, and wait until the list has the expected
 * size or differs from an earlier one. Later changes go through the display again, and a counter
 * on the changed signal tells how often the probe reported news. The last tests cover connections
 * that cannot be made and the choice of a socket from the environment.
 */
#include "platform/linux/WaylandOutputs.h"
#include "common/ChildProcesses.h"
#include "common/EnvironmentOverride.h"
#include "common/WaylandTestDisplay.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <unistd.h>

#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace sorv::platform {
// googletest finds this by argument-dependent lookup, so it has to live in the namespace of
// CompositorOutput. A failed comparison then prints, for example, 1280x800+0+0 at 2 named
// "TEST-1".
static void PrintTo(const CompositorOutput& output, std::ostream* os) {
    *os << output.logical.width() << "x" << output.logical.height() << "+" << output.logical.x() << "+"
        << output.logical.y() << " at " << output.scale << " named \"" << output.name.toStdString() << '"';
}
} // namespace sorv::platform

using sorv::platform::CompositorOutput;
using sorv::platform::WaylandOutputs;
using sorv::test::EnvironmentOverride;
using sorv::test::waitUntil;
using sorv::test::WaylandTestDisplay;

namespace {

using Output = WaylandTestDisplay::Output;
using Outputs = std::vector<CompositorOutput>;

// The outputs once the probe knows `count` of them.
Outputs once(const WaylandOutputs& probe, std::size_t count) {
    // The result of the wait is dropped on purpose of the comparison that follows: if the count is
    // never reached, the caller gets the list as it stands and its failure message shows what the
    // probe did know.
    waitUntil([&] { return probe.outputs().size() == count; });
    return probe.outputs();
}

// The outputs once they are no longer `before`.
Outputs after(const WaylandOutputs& probe, const Outputs& before) {
    // The wait ends at the first difference of whatever kind, so an update that reached the list
    // in two steps can be returned half done and fail the caller's comparison.
    waitUntil([&] { return probe.outputs() != before; });
    return probe.outputs();
}

// Counts from its construction on, so tests build it after the first outputs are learnt. The
// lambda holds this object's address and the connection lasts as long as the probe, so the object
// must stay where it is and no change may be signalled after it is gone.
struct Counted {
    int changes = 0;
    explicit Counted(WaylandOutputs& probe) {
        QObject::connect(&probe, &WaylandOutputs::changed, &probe, [this] { ++changes; });
    }
};

// A place, a logical size and a mode in pixels; the scale follows from the last two: 2560 / 1280 =
// 2.
const Output laptop{{0, 0}, {1280, 800}, {2560, 1600}};
// The test's compositor names its outputs in the order they were announced.
const CompositorOutput laptopSeen{QRect(0, 0, 1280, 800), 2, "TEST-1"};
// Begins at x = 1280, where the laptop's logical width ends, and has scale 1920 / 1920 = 1.
const Output monitor{{1280, 0}, {1920, 1080}, {1920, 1080}};
// Holds only where the monitor is the second output added, since the name carries the order of
// announcement.
const CompositorOutput monitorSeen{QRect(1280, 0, 1920, 1080), 1, "TEST-2"};

// One case: what the compositor announces, and the list the probe must then hold, in the same
// order.
struct Announced {
    // Becomes the end of the test's name, so it must be unique in the suite and made of letters,
    // digits or underscores.
    std::string name;
    std::vector<Output> outputs;
    Outputs seen;
};

// googletest prints the parameter through this operator; without it the message would hold a dump
// of the struct's bytes.
std::ostream& operator<<(std::ostream& os, const Announced& c) {
    return os << c.name;
}

class OutputsAsAnnounced : public ::testing::TestWithParam<Announced> {};

} // namespace

// The outputs exist before the probe connects, so they are learnt from its first reading of the
// globals. The wait looks only at the count, so an output listed before its description was whole
// could be caught here with a wrong place or scale.
TEST_P(OutputsAsAnnounced, AreLearntWithTheirLogicalPlaceAndScale) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    for (const Output& output : GetParam().outputs) {
        display.addOutput(output);
    }
    WaylandOutputs probe(display.socketPath());
    EXPECT_EQ(once(probe, GetParam().seen.size()), GetParam().seen);
}

// The expected scale is the mode over the logical size, as in 1920 / 1280 = 1.5 or 1920 / 1536 =
// 1.25. Transforms 1 and 7 are quarter turns, so the mode's sides change places first: 2560x1600
// becomes 1600x2560 and 1600 / 800 = 2, where the unturned width would give 2560 / 800 = 3.2.
// Transform 2 is a half turn and leaves the sides as they are.
INSTANTIATE_TEST_SUITE_P(
    Outputs, OutputsAsAnnounced,
    ::testing::Values(
        Announced{"Unscaled", {{{0, 0}, {1280, 800}, {1280, 800}}}, {{QRect(0, 0, 1280, 800), 1, "TEST-1"}}},
        Announced{
            "OneAndAHalf", {{{0, 0}, {1280, 800}, {1920, 1200}}}, {{QRect(0, 0, 1280, 800), 1.5, "TEST-1"}}},
        Announced{"Double", {laptop}, {laptopSeen}},
        Announced{"OneAndAQuarter",
                  {{{0, 0}, {1280, 800}, {1600, 1000}}},
                  {{QRect(0, 0, 1280, 800), 1.25, "TEST-1"}}},
        // The mode is the panel's own, before the turn; the logical size is after it.
        Announced{
            "QuarterTurn", {{{0, 0}, {800, 1280}, {2560, 1600}, 1}}, {{QRect(0, 0, 800, 1280), 2, "TEST-1"}}},
        Announced{"FlippedThreeQuarterTurn",
                  {{{0, 0}, {1200, 1920}, {2880, 1800}, 7}},
                  {{QRect(0, 0, 1200, 1920), 1.5, "TEST-1"}}},
        Announced{
            "HalfTurn", {{{0, 0}, {1280, 800}, {2560, 1600}, 2}}, {{QRect(0, 0, 1280, 800), 2, "TEST-1"}}},
        Announced{"SideBySideAtTwoScales",
                  {laptop, {{1280, 100}, {1536, 864}, {1920, 1080}}},
                  {laptopSeen, {QRect(1280, 100, 1536, 864), 1.25, "TEST-2"}}}),
    [](const auto& info) { return info.param.name; });

// Before version 3 of xdg-output the logical place ends with a done of its own, after wl_output's.
TEST(WaylandOutputs, EveryXdgOutputVersionIsUnderstoodWhenAnnouncedAndWhenChanged) {
    for (const int version : {1, 2, 3}) {
        SCOPED_TRACE("xdg-output version " + std::to_string(version));
        WaylandTestDisplay display;
        ASSERT_TRUE(display.start(version));
        const int id = display.addOutput(laptop);
        WaylandOutputs probe(display.socketPath());
        ASSERT_EQ(once(probe, 1), Outputs{laptopSeen});

        // The new scale is 2880 / 1920 = 1.5. A probe that published the new mode while still
        // holding the old logical size could show 2880 / 1280 = 2.25 here.
        display.changeOutput(id, {{0, 0}, {1920, 1200}, {2880, 1800}});
        EXPECT_EQ(after(probe, {laptopSeen}), (Outputs{{QRect(0, 0, 1920, 1200), 1.5, "TEST-1"}}));
    }
}

// KWin names the output that holds the pointer by these names.
TEST(WaylandOutputs, AnOutputsNameIsLearntFromWhicheverProtocolTellsIt) {
    // wl_output tells a name from version 4 and xdg-output from version 2, so one of them is
    // enough. With versions 3 and 1 neither does, and the output must still be listed, with an
    // empty name.
    const struct {
        int outputVersion;
        int xdgOutputVersion;
        QString name;
    } cases[] = {
        {4, 1, "TEST-1"}, {3, 2, "TEST-1"}, {3, 3, "TEST-1"}, {4, 3, "TEST-1"}, {3, 1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("wl_output " + std::to_string(c.outputVersion) + ", xdg-output " +
                     std::to_string(c.xdgOutputVersion));
        WaylandTestDisplay display;
        // The xdg-output version comes first here, the other way round from the struct; both are
        // ints, so a swap would compile.
        ASSERT_TRUE(display.start(c.xdgOutputVersion, c.outputVersion));
        display.addOutput(laptop);
        WaylandOutputs probe(display.socketPath());
        EXPECT_EQ(once(probe, 1), (Outputs{{laptopSeen.logical, laptopSeen.scale, c.name}}));
    }
}

// A click on the tray may be taken before the event loop has come round to the compositor's socket; what the
// compositor said before it must count all the same. Nothing here runs the event loop.
TEST(WaylandOutputs, WhatTheCompositorHasSentIsReadWhenAskedBeforeTheEventLoopComesRound) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    const int id = display.addOutput(laptop);
    WaylandOutputs probe(display.socketPath());
    // The compositor announces its globals; the probe binds them; the compositor describes the output.
    display.serve();
    probe.readPending();
    display.serve();
    // Makes sure the description has been sent, so that the empty list below means the probe has
    // not read it yet.
    ASSERT_TRUE(display.isDescribed(id));
    EXPECT_TRUE(probe.outputs().empty()) << "read before the compositor answered";

    probe.readPending();
    EXPECT_EQ(probe.outputs(), Outputs{laptopSeen});
    // Nothing more waits: asking again neither blocks nor changes anything.
    probe.readPending();
    EXPECT_EQ(probe.outputs(), Outputs{laptopSeen});
}

TEST(WaylandOutputs, AnXdgOutputManagerAnnouncedAfterTheOutputsStillTellsTheirPlace) {
    WaylandTestDisplay display;
    // Version 0 starts the display without an xdg-output manager, which is advertised further
    // down.
    ASSERT_TRUE(display.start(0));
    const int id = display.addOutput(laptop);
    WaylandOutputs probe(display.socketPath());
    // Without this wait the list could be empty merely because the probe had not met the output
    // yet.
    ASSERT_TRUE(waitUntil([&] { return display.isBound(id); }));
    EXPECT_TRUE(probe.outputs().empty()) << "without a logical size the output is not described";

    // The probe has to ask the late manager about an output it bound earlier, not only about
    // outputs still to come.
    display.advertiseXdgOutputManager();
    EXPECT_EQ(once(probe, 1), Outputs{laptopSeen});
}

TEST(WaylandOutputs, AChangedOutputIsLearntAndTheSameDescriptionToldAgainChangesNothing) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    const int id = display.addOutput(laptop);
    WaylandOutputs probe(display.socketPath());
    ASSERT_EQ(once(probe, 1), Outputs{laptopSeen});
    Counted counted(probe);

    display.changeOutput(id, laptop);
    // Told after the repeat on the same connection: once the new output is learnt, the repeat was read.
    display.addOutput(monitor);
    ASSERT_EQ(once(probe, 2), (Outputs{laptopSeen, monitorSeen}));
    // The one signal belongs to the monitor; a second would mean the repeated description was
    // reported as news.
    EXPECT_EQ(counted.changes, 1);

    // Only the laptop changes, and it keeps its name and its place at the front of the list.
    display.changeOutput(id, {{0, 0}, {1920, 1200}, {2880, 1800}});
    EXPECT_EQ(after(probe, {laptopSeen, monitorSeen}),
              (Outputs{{QRect(0, 0, 1920, 1200), 1.5, "TEST-1"}, monitorSeen}));
    EXPECT_EQ(counted.changes, 2);
}

TEST(WaylandOutputs, AnOutputPluggedInAndOneTakenAwayAreLearnt) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    const int first = display.addOutput(laptop);
    WaylandOutputs probe(display.socketPath());
    ASSERT_EQ(once(probe, 1), Outputs{laptopSeen});
    Counted counted(probe);

    display.addOutput(monitor);
    EXPECT_EQ(once(probe, 2), (Outputs{laptopSeen, monitorSeen}));
    display.removeOutput(first);
    // The remaining output moves to the front of the list but keeps the name it was given as the
    // second.
    EXPECT_EQ(once(probe, 1), Outputs{monitorSeen});
    // One signal for the plugging in and one for the taking away.
    EXPECT_EQ(counted.changes, 2);
}

TEST(WaylandOutputs, ACompositorThatEndsTheConnectionLeavesNoOutputs) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    display.addOutput(laptop);
    WaylandOutputs probe(display.socketPath());
    ASSERT_EQ(once(probe, 1), Outputs{laptopSeen});
    Counted counted(probe);

    display.disconnectClients();
    // The list must empty itself and say so, or listeners would go on using outputs nobody vouches
    // for.
    EXPECT_TRUE(waitUntil([&] { return probe.outputs().empty(); }));
    EXPECT_EQ(counted.changes, 1);
}

// libwayland's own connect takes a socket handed down in WAYLAND_SOCKET before any path.
TEST(WaylandOutputs, ASocketHandedDownInTheEnvironmentDoesNotTakeThePlaceOfThePath) {
    WaylandTestDisplay display;
    ASSERT_TRUE(display.start());
    display.addOutput(laptop);
    // Nothing is ever written to this pair, so a probe that took the socket from the environment
    // would learn no outputs and fail the comparison.
    int silent[2];
    ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, silent), 0);
    EnvironmentOverride environment;
    environment.set("WAYLAND_SOCKET", QString::number(silent[0]));

    {
        // The inner block ends the probe before the pair is closed.
        WaylandOutputs probe(display.socketPath());
        EXPECT_EQ(once(probe, 1), Outputs{laptopSeen});
    }
    ::close(silent[0]);
    ::close(silent[1]);
}

TEST(WaylandOutputs, WithoutACompositorToConnectToThereAreNoOutputs) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    QFile plain(folder.filePath("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    const QString tooLong = folder.filePath(QString(200, QLatin1Char('w')));
    // No path at all, a name that does not exist, a file that is no socket, and a path too long
    // for a socket address, whose path field holds 108 bytes on Linux while the last name alone
    // has 200.
    for (const QString& path : {QString(), folder.filePath("wayland-0"), plain.fileName(), tooLong}) {
        SCOPED_TRACE(path.toStdString());
        WaylandOutputs probe(path);
        // Gives the event loop one round, so that a failure handled there has had its chance
        // before the list is read.
        QCoreApplication::processEvents();
        EXPECT_TRUE(probe.outputs().empty());
    }
}

TEST(WaylandOutputs, TheSessionSocketIsWhereLibwaylandWouldLook) {
    struct Case {
        std::optional<QString> display;
        std::optional<QString> runtime;
        QString socket;
    };
    // An absolute display name stands by itself, with or without a runtime folder; a plain name is
    // joined to that folder and gives nothing when it is unset or empty. An unset or empty display
    // gives nothing either. std::nullopt stands for unset, "" for set but empty.
    const Case cases[] = {
        {"wayland-0", "/run/user/1000", "/run/user/1000/wayland-0"},
        {"/tmp/compositor/wayland-1", "/run/user/1000", "/tmp/compositor/wayland-1"},
        {"/tmp/compositor/wayland-1", std::nullopt, "/tmp/compositor/wayland-1"},
        {"wayland-0", std::nullopt, ""},
        {"wayland-0", "", ""},
        {std::nullopt, "/run/user/1000", ""},
        {"", "/run/user/1000", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.display.value_or("(unset)").toStdString() + " in " +
                     c.runtime.value_or("(unset)").toStdString());
        EnvironmentOverride environment;
        environment.set("WAYLAND_DISPLAY", c.display);
        environment.set("XDG_RUNTIME_DIR", c.runtime);
        EXPECT_EQ(WaylandOutputs::sessionSocket(), c.socket);
    }
}
