/*
 * Checks the detection of processes whose memory keeps growing, from the recorded samples to the
 * analytics event and the log line. The tracker keeps samples per pid and judges their growth;
 * updateGrowingMemory feeds it once per tick, applies the memory pressure gate, returns the
 * flagged pids and reports a pid once for as long as it runs. Some tests go through the fixture,
 * whose runUntil steps clock and footprints together and continues where the last call ended.
 * Others use a fresh tracker and pass in times counted from a fixed base, which leaves the
 * fixture's clock alone. The last tests cover the log file and its failures.
 */
#include "monitor/MemoryGrowth.h"

#include "common/EventRecorder.h"
#include "common/FileSizeLimit.h"
#include "common/ManualClock.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using sorv::AnalyticsProperties;
using sorv::MemoryGrowthTracker;
using sorv::test::EventRecorder;
using Growth = MemoryGrowthTracker::Growth;
using Footprints = std::map<pid_t, std::uint64_t>;

namespace {

// The unsigned 64-bit type keeps products such as 4 * GiB from overflowing a 32-bit integer.
constexpr std::uint64_t MiB = 1ULL << 20;
constexpr std::uint64_t GiB = 1ULL << 30;

// A footprint that rises evenly from `from` by `growth` over `span` seconds, then stays.
std::uint64_t rising(std::uint64_t from, std::uint64_t growth, double t, double span = 1500) {
    // Multiplying before dividing makes the end exact: at t = span the result is from + growth to
    // the byte, which the equality checks on growth rely on. Half way through the span, 2 GiB of
    // growth has added 1 GiB.
    return from + static_cast<std::uint64_t>(static_cast<double>(growth) * std::min(t, span) / span);
}

std::string readAll(const QString& path) {
    QFile in(path);
    // A file that is missing or cannot be opened reads as empty, so a test that cares about the
    // difference has to check for existence as well.
    return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
}

void writeAll(const QString& path, const std::string& text) {
    QFile out(path);
    // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes on.
    ASSERT_TRUE(out.open(QIODevice::WriteOnly | QIODevice::Truncate));
    out.write(text.data(), static_cast<qint64>(text.size()));
}

} // namespace

// One monitor's worth of growth state, stepped tick by tick on a manual clock.
class MemoryGrowthTest : public ::testing::Test {
protected:
    MemoryGrowthTracker tracker;
    // Handed to updateGrowingMemory at each tick and changed by it: a pid in here has had its
    // event and gets no second one until it leaves the sweep.
    std::set<pid_t> reported;
    std::set<pid_t> paused;
    std::map<pid_t, std::uint64_t> startTimes;
    std::map<pid_t, std::string> names;
    EventRecorder sink;
    sorv::test::ManualClock clock;
    double totalMemory = 16.0 * GiB;
    // With a limit of 80 the gate stands at 60, so the default pressure keeps it open. A test
    // closes it by lowering this value.
    double pressure = 70;
    double threshold = 80;
    bool owner = false;
    QTemporaryDir dir;
    std::string logPath = sorv::GrowthLog::path(dir.path().toStdString());
    double t = 0; // seconds since the first tick

    std::map<pid_t, Growth> tick(const Footprints& footprints) {
        // Later tests fill this struct by position, so the order of its fields matters to them
        // too.
        const sorv::GrowthTickInput input{
            .footprints = footprints,
            .startTime = [this](pid_t pid) -> std::optional<std::uint64_t> {
                const auto it = startTimes.find(pid);
                return it == startTimes.end() ? std::nullopt : std::optional(it->second);
            },
            .paused = paused,
            .totalMemory = totalMemory,
            .memoryPressure = pressure,
            .memoryThreshold = threshold,
            .nameOf = [this](pid_t pid) { return names[pid]; },
            .events = sink,
            .isOwner = [isOwner = owner] { return isOwner; },
            .logPath = logPath,
            .now = clock.monotonicNow(),
            .wallNow = clock.wallNow(),
        };
        return sorv::updateGrowingMemory(tracker, reported, input);
    }

    // Ticks at t = 0 when nothing ticked yet, then every `step` seconds up to `until`, footprints as a
    // function of t; returns the latest flags.
    std::map<pid_t, Growth> runUntil(double until, const std::function<Footprints(double)>& at,
                                     double step = 5) {
        // The first tick happens at t = 0 without moving the clock. Later calls skip it and go on
        // from the current t, so a test can change pressure, pauses or start times between two
        // calls.
        if (!started) {
            started = true;
            flags = tick(at(t));
        }
        // The small margin keeps rounding in t from losing the tick that falls exactly on the end.
        while (t + step <= until + 1e-9) {
            clock.advance(step);
            t += step;
            flags = tick(at(t));
        }
        return flags;
    }
    bool started = false;
    // Kept between calls, so a call too short for another tick still returns the latest result.
    std::map<pid_t, Growth> flags;
};

TEST_F(MemoryGrowthTest, SteadyGrowthIsFlaggedAfterTwentyFiveMinutesNotTwentyThree) {
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 2 * GiB, t)}}; };
    // At 23 minutes the footprint has grown by 1.84 GiB, far over the 819.2 MiB floor, so the time
    // covered is all that holds the flag back.
    EXPECT_TRUE(runUntil(23 * 60, at).empty());
    EXPECT_EQ(runUntil(25 * 60, at), (std::map<pid_t, Growth>{{500, {2 * GiB, 25}}}));
}

TEST_F(MemoryGrowthTest, FloorIsFivePercentOfMemoryAtMostOneGiB) {
    const struct {
        double totalMemory;
        std::uint64_t growth;
        bool flagged;
    } cases[] = {
        {16.0 * GiB, 800 * MiB, false}, // floor 819.2 MiB
        {16.0 * GiB, 830 * MiB, true},
        {64.0 * GiB, GiB - MiB, false}, // floor 1 GiB, not 3.2 GiB
        {64.0 * GiB, 1536 * MiB, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.growth / MiB);
        MemoryGrowthTracker fresh;
        for (double s = 0; s <= 1500; s += 60) {
            // The clock stands still here; the sample times are counted from its fixed present.
            const auto now = clock.monotonicNow() + std::chrono::seconds(static_cast<int>(s));
            fresh.record({{500, rising(4 * GiB, c.growth, s)}}, nullptr, {}, c.totalMemory, now);
        }
        EXPECT_EQ(fresh.growing(c.totalMemory).size(), c.flagged ? 1u : 0u);
    }
}

TEST_F(MemoryGrowthTest, DipBelowNinetyFivePercentBlocksTheFlagWhileInTheWindow) {
    const struct {
        double dip;
        bool flaggedAtTwentyFive;
    } cases[] = {{0.94, false}, {0.96, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dip);
        MemoryGrowthTracker fresh;
        const auto base = clock.monotonicNow();
        // The sample at 540 s is 2.72 GiB, so the dip at 600 s falls to about 2.56 GiB with the
        // factor 0.94 and to 2.61 GiB with 0.96. Only the first is under 95 percent of what came
        // before.
        auto footprint = [&](double s) {
            const auto value = rising(2 * GiB, 2 * GiB, s, 1500);
            // One sample, at ten minutes, below the one before it.
            return s == 600 ? static_cast<std::uint64_t>(static_cast<double>(rising(2 * GiB, 2 * GiB, 540)) *
                                                         c.dip)
                            : value;
        };
        for (double s = 0; s <= 1500; s += 60) {
            fresh.record({{500, footprint(s)}}, nullptr, {}, totalMemory,
                         base + std::chrono::seconds(int(s)));
        }
        EXPECT_EQ(fresh.growing(totalMemory).empty(), !c.flaggedAtTwentyFive);

        // Growth goes on; once the higher samples before the dip have left the 31-minute window, the
        // flag comes.
        for (double s = 1560; s <= 2400; s += 60) {
            fresh.record({{500, 4 * GiB + static_cast<std::uint64_t>(s - 1500) * MiB}}, nullptr, {},
                         totalMemory, base + std::chrono::seconds(int(s)));
        }
        EXPECT_EQ(fresh.growing(totalMemory).empty(), !c.flaggedAtTwentyFive)
            << "the sample before the dip is still in the window";
        // The window of 31 minutes is 1860 s. At 2400 s it still reaches back to the sample at 540
        // s, but at 2460 s it begins with the dip itself, and from there the footprint only rises.
        fresh.record({{500, 4 * GiB + 960 * MiB}}, nullptr, {}, totalMemory,
                     base + std::chrono::seconds(2460));
        EXPECT_EQ(fresh.growing(totalMemory).size(), 1u);
    }
}

TEST_F(MemoryGrowthTest, GrowthThatStoppedTenMinutesAgoIsNoLongerFlagged) {
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 2 * GiB, t)}}; };
    EXPECT_EQ(runUntil(1500, at).size(), 1u);
    EXPECT_EQ(runUntil(1800, at).size(), 1u); // flat for five minutes: the recent growth still counts
    // The window still shows about 1.7 GiB of growth here, well over the floor, so it is the lack
    // of recent growth that clears the flag.
    EXPECT_TRUE(runUntil(2100, at).empty());
}

TEST_F(MemoryGrowthTest, GrowthIsJudgedOnlyAtOrAboveThePressureGate) {
    const struct {
        double threshold;
        double pressure;
        bool flagged;
    } cases[] = {
        {80, 59.9, false}, {80, 60, true}, // limit 80: gate 60
        {50, 39.9, false}, {50, 40, true}, // limit 50: gate 40
        {50, 30, false},   {30, 40, true}, // never below 40
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threshold << " " << c.pressure);
        MemoryGrowthTracker fresh;
        std::set<pid_t> freshReported;
        EventRecorder events;
        const auto base = clock.monotonicNow();
        std::map<pid_t, Growth> last;
        for (double s = 0; s <= 1500; s += 60) {
            const Footprints footprints{{500, rising(2 * GiB, 2 * GiB, s)}};
            last = sorv::updateGrowingMemory(fresh, freshReported,
                                             {.footprints = footprints,
                                              .startTime = nullptr,
                                              .paused = paused,
                                              .totalMemory = totalMemory,
                                              .memoryPressure = c.pressure,
                                              .memoryThreshold = c.threshold,
                                              .nameOf = nullptr,
                                              .events = events,
                                              .isOwner = [] { return false; },
                                              .logPath = logPath,
                                              .now = base + std::chrono::seconds(int(s)),
                                              .wallNow = clock.wallNow()});
        }
        EXPECT_EQ(last.size(), c.flagged ? 1u : 0u);
        // A closed gate also holds back the event, so nothing is reported about growth the user is
        // not shown.
        EXPECT_EQ(events.events().size(), c.flagged ? 1u : 0u);
        // Samples are kept while the gate is closed.
        EXPECT_EQ(fresh.growing(totalMemory).size(), 1u);
    }
}

TEST_F(MemoryGrowthTest, OnlyTheTwoLargestGrowthsAreFlaggedAndReported) {
    const auto at = [](double t) {
        return Footprints{{501, rising(2 * GiB, 1 * GiB, t)},
                          {502, rising(2 * GiB, 3 * GiB, t)},
                          {503, rising(2 * GiB, 2 * GiB, t)},
                          {504, 1 * GiB}};
    };
    // The 1 GiB growth of 501 is over the floor of 819.2 MiB and would be flagged by itself; it
    // loses out because two others grew more. It must not count as reported either.
    const auto flags = runUntil(1500, at);
    EXPECT_EQ(flags, (std::map<pid_t, Growth>{{502, {3 * GiB, 25}}, {503, {2 * GiB, 25}}}));
    ASSERT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(reported, (std::set<pid_t>{502, 503}));
}

TEST_F(MemoryGrowthTest, ReportedOnceWhileTheGroupRunsAgainAfterItVanished) {
    // Growth is spread over 3000 s so that it is still going on after the restart further down; at
    // 1500 s it has reached 1.5 GiB.
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 3 * GiB, t, 3000)}}; };
    EXPECT_EQ(runUntil(1500, at).size(), 1u);
    pressure = 30; // the gate closes: unflagged
    EXPECT_TRUE(runUntil(1600, at).empty());
    pressure = 70; // flagged again
    EXPECT_EQ(runUntil(1700, at).size(), 1u);
    // The pid stayed in the sweep while the gate was closed, so it is still in the reported set
    // and the second flag sends no event.
    EXPECT_EQ(sink.events().size(), 1u);

    // Gone from the sweep for one tick: forgotten, and its samples with it.
    clock.advance(5);
    t += 5;
    EXPECT_TRUE(tick({}).empty());
    EXPECT_TRUE(reported.empty());
    const double back = t;
    // Counting starts again after the gap: 23 minutes later there is no flag, and 25 minutes later
    // there is one, with a second event.
    EXPECT_TRUE(runUntil(back + 1380, at).empty());
    EXPECT_EQ(runUntil(back + 1500, at).size(), 1u);
    EXPECT_EQ(sink.events().size(), 2u);
}

TEST_F(MemoryGrowthTest, PausingDiscardsTheSamples) {
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 3 * GiB, t, 3000)}}; };
    EXPECT_TRUE(runUntil(1200, at).empty());
    paused = {500};
    // One minute of pause is enough to drop the 20 minutes collected before it. If those samples
    // were kept, the flag would be up well before the check at 23 minutes after the pause.
    EXPECT_TRUE(runUntil(1260, at).empty());
    paused.clear();
    EXPECT_TRUE(runUntil(1260 + 1380, at).empty());
    EXPECT_EQ(runUntil(1260 + 1500, at).size(), 1u);
}

TEST_F(MemoryGrowthTest, AnotherProcessUnderTheSamePidStartsAfresh) {
    startTimes[500] = 11;
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 3 * GiB, t, 3000)}}; };
    EXPECT_EQ(runUntil(1500, at).size(), 1u);
    // The footprint goes on rising without a break, so the new start time is the only sign that
    // the pid now belongs to another process.
    startTimes[500] = 12;
    EXPECT_TRUE(runUntil(1560, at).empty());
}

TEST_F(MemoryGrowthTest, TicksMoreThanFiveMinutesApartDropEveryTrack) {
    const struct {
        double gap;
        bool flagged;
    } cases[] = {{300, true}, {301, false}};
    // With a gap of 300 s the samples span 1500 s and the flag comes. One second more drops
    // everything before the gap and leaves a single sample, which shows no growth.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.gap);
        MemoryGrowthTracker fresh;
        auto now = clock.monotonicNow();
        double s = 0;
        for (; s <= 1200; s += 60) {
            fresh.record({{500, rising(2 * GiB, 2 * GiB, s)}}, nullptr, {}, totalMemory,
                         now + std::chrono::seconds(int(s)));
        }
        // The loop leaves s at 1260, so the late tick is placed from the last sample at 1200 s.
        s = 1200 + c.gap;
        const auto late = now + std::chrono::milliseconds(static_cast<int>(s * 1000));
        fresh.record({{500, rising(2 * GiB, 2 * GiB, s)}}, nullptr, {}, totalMemory, late);
        EXPECT_EQ(fresh.growing(totalMemory).size(), c.flagged ? 1u : 0u);
    }
}

TEST_F(MemoryGrowthTest, AtMostOneSampleEveryFiftyNineSeconds) {
    const auto at = [](double t) { return Footprints{{500, rising(2 * GiB, 2 * GiB, t)}}; };
    ASSERT_EQ(runUntil(1500, at, 60), (std::map<pid_t, Growth>{{500, {2 * GiB, 25}}}));

    // Growth is measured between samples, so the extra 100 MiB in this sweep does not show yet.
    clock.advance(30); // too soon for a sample: the last one stands
    EXPECT_EQ(tick({{500, 4 * GiB + 100 * MiB}}), (std::map<pid_t, Growth>{{500, {2 * GiB, 25}}}));
    // The new sample lies 1559 s after the first, 25.98 minutes, which is rounded to 26.
    clock.advance(29); // 59 s after it
    EXPECT_EQ(tick({{500, 4 * GiB + 200 * MiB}}),
              (std::map<pid_t, Growth>{{500, {2 * GiB + 200 * MiB, 26}}}));
}

TEST_F(MemoryGrowthTest, EventCarriesTheGrowthInWholeMegabytes) {
    const struct {
        std::uint64_t growth;
        std::int64_t megabytes;
    } cases[] = {{GiB - 1, 1023}, {GiB, 1024}};
    for (const auto& c : cases) {
        MemoryGrowthTracker fresh;
        std::set<pid_t> freshReported;
        EventRecorder events;
        const auto base = clock.monotonicNow();
        for (double s = 0; s <= 1500; s += 60) {
            // The flag already comes with the sample at 24 minutes, so the growth has to be
            // complete at 1440 s. Spread over 1500 s, the event for 1 GiB would say 983 and not
            // 1024.
            const Footprints footprints{{500, rising(2 * GiB, c.growth, s, 1440)}};
            sorv::updateGrowingMemory(fresh, freshReported,
                                      {footprints, nullptr, paused, totalMemory, pressure, threshold, nullptr,
                                       events, [] { return false; }, logPath,
                                       base + std::chrono::seconds(int(s)), clock.wallNow()});
        }
        ASSERT_EQ(events.events().size(), 1u);
        EXPECT_EQ(events.events()[0].name, "memory_growth_flagged");
        EXPECT_EQ(events.events()[0].properties, (AnalyticsProperties{{"growth_mb", c.megabytes}}));
    }
}

TEST_F(MemoryGrowthTest, GrowthLogIsWrittenOnOwnerInstallationsOnly) {
    const struct {
        bool owner;
        std::string log;
    } cases[] = {
        {false, ""},
        {true, "2027-01-15T08:24:00Z\tEditor\t+2048 MB\tnow 4096 MB\tRAM used 72%\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.owner);
        QFile::remove(QString::fromStdString(logPath));
        MemoryGrowthTracker fresh;
        std::set<pid_t> freshReported;
        EventRecorder events;
        // Each case has its own clock, moved by a minute per tick, so wall time runs along. The
        // line is stamped 08:24 because the flag comes 24 minutes after the 08:00 start.
        sorv::test::ManualClock local;
        for (int s = 0; s <= 1500; s += 60) {
            const Footprints footprints{{500, rising(2 * GiB, 2 * GiB, s, 1440)}};
            sorv::updateGrowingMemory(fresh, freshReported,
                                      {footprints, nullptr, paused, totalMemory, 72.9, 80,
                                       [](pid_t) { return std::string("Editor"); }, events,
                                       [owner = c.owner] { return owner; }, logPath, local.monotonicNow(),
                                       local.wallNow()});
            local.advance(60);
        }
        // The event does not depend on the owner check, which decides about the log alone. The
        // ticks at 24 and 25 minutes both flag the process, yet there is one event and one line.
        EXPECT_EQ(events.events().size(), 1u);
        EXPECT_EQ(QFile::exists(QString::fromStdString(logPath)), c.owner);
        EXPECT_EQ(readAll(QString::fromStdString(logPath)), c.log);
    }
}

TEST_F(MemoryGrowthTest, NameWithTabsAndLineBreaksStaysOneField) {
    // Tab, line feed, carriage return and U+2028 each become one space, which leaves two between
    // Helper and x. U+2028 takes three bytes in UTF-8, so the replacement goes by character and
    // not by byte.
    const std::string line =
        sorv::GrowthLog::line(clock.wallNow(), "Web\tBrowser\nHelper\r\u2028x", 3 * GiB, 5 * GiB, 61.2);
    EXPECT_EQ(line, "2027-01-15T08:00:00Z\tWeb Browser Helper  x\t+3072 MB\tnow 5120 MB\tRAM used 61%\n");

    owner = true;
    names[500] = "two\nlines\tand\ttabs";
    runUntil(
        1500,
        [](double t) {
            return Footprints{{500, rising(2 * GiB, 2 * GiB, t)}};
        },
        60);
    const std::string text = readAll(QString::fromStdString(logPath));
    // Five fields need four tabs and one line break; more of either would mean that the name had
    // split the record.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 1);
    EXPECT_EQ(std::count(text.begin(), text.end(), '\t'), 4);
    EXPECT_NE(text.find("\ttwo lines and tabs\t"), std::string::npos);
}

TEST_F(MemoryGrowthTest, LogThatCannotBeOpenedKeepsItsLines) {
    const QString path = QString::fromStdString(logPath);
    const std::string earlier = "2027-01-01T00:00:00Z\tOld\t+900 MB\tnow 3000 MB\tRAM used 65%\n";
    writeAll(path, earlier);

    // Root opens anything: drop to an unprivileged user for the append, in a folder that user may
    // write to but with a log file it may not.
    const bool root = geteuid() == 0;
    // The permissions have to be set before the switch of user, since the unprivileged user may
    // not change files it does not own.
    ASSERT_EQ(chmod(dir.path().toLocal8Bit().constData(), 0777), 0);
    ASSERT_EQ(chmod(path.toLocal8Bit().constData(), 0444), 0);
    // Changing only the effective user leaves the real one as root, so the process can switch back
    // afterwards.
    if (root && seteuid(65534) != 0) {
        GTEST_SKIP() << "cannot drop privileges";
    }
    sorv::GrowthLog::append(logPath, clock.wallNow(), "New", 2 * GiB, 4 * GiB, 70);
    if (root) {
        // The switch holds for the whole process, so it must be undone before later tests run and
        // before the folder is removed.
        ASSERT_EQ(seteuid(0), 0);
    }
    EXPECT_EQ(readAll(path), earlier);
}

TEST_F(MemoryGrowthTest, BigLogIsCutToItsLastWholeLinesBeforeTheNextLine) {
    const struct {
        std::size_t size;
        bool cut;
    } cases[] = {{100'001, true}, {100'000, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        // 20-byte lines, the first one longer to reach the size.
        std::string log(c.size - 4999 * 20, 'a');
        log.back() = '\n';
        std::string lines;
        for (int i = 0; i < 4999; ++i) {
            // Numbered lines make a cut at the wrong place visible, which identical lines would
            // hide.
            std::string entry = "line " + std::to_string(100000 + i);
            entry.resize(19, '.');
            lines += entry + '\n';
        }
        log += lines;
        ASSERT_EQ(log.size(), c.size);
        writeAll(QString::fromStdString(logPath), log);

        MemoryGrowthTracker fresh;
        std::set<pid_t> freshReported;
        const auto base = clock.monotonicNow();
        for (double s = 0; s <= 1500; s += 60) {
            const Footprints footprints{{500, rising(2 * GiB, 2 * GiB, s, 1440)}};
            // The wall clock is not moved here, so the new line carries the starting time of
            // 08:00:00.
            sorv::updateGrowingMemory(fresh, freshReported,
                                      {footprints, nullptr, paused, totalMemory, 70, 80,
                                       [](pid_t) { return std::string("App"); }, sink, [] { return true; },
                                       logPath, base + std::chrono::seconds(int(s)), clock.wallNow()});
        }
        const std::string newLine = "2027-01-15T08:00:00Z\tApp\t+2048 MB\tnow 4096 MB\tRAM used 70%\n";
        // The last 50000 bytes are 2500 whole lines; the first of them is dropped as possibly partial.
        const std::string expected = c.cut ? log.substr(log.size() - 2499 * 20) + newLine : log + newLine;
        EXPECT_EQ(readAll(QString::fromStdString(logPath)), expected);
    }
}

// A full disk, stood in for by a file size limit, while the log is cut back or a line is added: the log
// stays as it was, with no half line at its end.
TEST_F(MemoryGrowthTest, LogThatCannotBeWrittenIsLeftAsItWas) {
    // The line is 58 bytes long. The first case needs 1725 of them, 100,050 bytes, to call for a
    // cut, and a limit of 1000 bytes leaves no room for the part to be kept. The second allows 68
    // bytes, so the added line breaks off after 10.
    const std::string line = "2027-01-01T00:00:00Z\tOld\t+900 MB\tnow 3000 MB\tRAM used 65%\n";
    const struct {
        const char* what;
        std::size_t lines;
        rlim_t limit;
    } cases[] = {
        {"cut back past 100000 bytes", 100'001 / line.size() + 1, 1'000},
        {"a line added", 1, line.size() + 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string log;
        for (std::size_t i = 0; i < c.lines; ++i) {
            log += line;
        }
        // The log has to be written before the limit applies, since the larger one would not fit
        // under it.
        writeAll(QString::fromStdString(logPath), log);
        {
            // The limit lasts for this scope only and must be gone before the next case writes its
            // log.
            const sorv::test::FileSizeLimit limit(c.limit);
            sorv::GrowthLog::trimIfNeeded(logPath);
            sorv::GrowthLog::append(logPath, clock.wallNow(), "New", 2 * GiB, 4 * GiB, 70);
        }
        EXPECT_EQ(readAll(QString::fromStdString(logPath)), log);
    }
}
