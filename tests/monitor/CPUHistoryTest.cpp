/*
 * Tests the tracker that averages samples per key and minute, and the store that saves its
 * snapshots as JSON. A track holds closed minutes, the first of them at firstBucket, and one open
 * minute kept as sum and count; the open minute is firstBucket plus the number of values. Samples
 * go in through record(), come out as a series ending at the minute asked for, and reach disk as a
 * snapshot in tenths of a percent. The store tests write text by hand, load it, and often record
 * once more to show that the loaded tracks still work.
 */
#include "monitor/CPUHistory.h"

#include "common/CapturedStderr.h"
#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using sorv::CPUHistoryTracker;
using sorv::LoadMetric;
using sorv::MonoTime;
using sorv::WallTime;
using sorv::test::CapturedStderr;
using sorv::test::FileSizeLimit;
namespace Store = sorv::CPUHistoryStore;

namespace {

using Sample = CPUHistoryTracker::Sample;

constexpr std::int64_t baseMinute = 29'000'000; // early 2025

// A moment `seconds` into minute baseMinute + offset.
WallTime at(std::int64_t offset, int seconds = 10) {
    return WallTime(std::chrono::minutes(baseMinute + offset) + std::chrono::seconds(seconds));
}

// Gives every pid in the batch the same start time. With the default there is none, and series()
// must then be asked with nullopt as well to find the track.
void record(CPUHistoryTracker& tracker, std::vector<Sample> samples, WallTime now,
            std::optional<std::uint64_t> startTime = std::nullopt) {
    tracker.record(
        samples, [&](pid_t) { return startTime; }, now);
}

// The series' present values by index.
std::map<std::size_t, double> present(const CPUHistoryTracker::Series& series) {
    // Absent minutes are left out of the map, so one comparison checks both the values and where
    // the gaps are.
    std::map<std::size_t, double> out;
    for (std::size_t i = 0; i < series.size(); ++i) {
        if (series[i]) {
            out[i] = *series[i];
        }
    }
    return out;
}

// Index of the minute asked for. A minute n earlier is at last - n.
constexpr std::size_t last = CPUHistoryTracker::length - 1;

} // namespace

TEST(CPUHistoryTracker, SamplesOfOneMinuteAverageIntoTheLastValueThenClose) {
    CPUHistoryTracker tracker;
    record(tracker, {{100, 10.0}}, at(0, 5));
    record(tracker, {{100, 20.1}}, at(0, 50));

    const auto open = tracker.series(100, std::nullopt, at(0, 55));
    ASSERT_TRUE(open);
    // The open minute is averaged in double: (10.0 + 20.1) / 2 = 15.05.
    EXPECT_EQ(present(*open), (std::map<std::size_t, double>{{last, 15.05}}));

    record(tracker, {{100, 40.0}}, at(1));
    const auto closed = tracker.series(100, std::nullopt, at(1));
    ASSERT_TRUE(closed);
    // Closing a minute narrows its average to float, so 15.05 comes back as the nearest float and
    // the expected value needs the same cast. The 40.0 belongs to the new open minute.
    EXPECT_EQ(present(*closed),
              (std::map<std::size_t, double>{{last - 1, static_cast<double>(15.05f)}, {last, 40.0}}));
}

TEST(CPUHistoryTracker, MinutesWithoutSamplesAreAbsent) {
    CPUHistoryTracker tracker;
    record(tracker, {{100, 10.0}}, at(0));
    record(tracker, {{100, 30.0}}, at(3));
    const auto series = tracker.series(100, std::nullopt, at(3));
    ASSERT_TRUE(series);
    EXPECT_EQ(present(*series), (std::map<std::size_t, double>{{last - 3, 10.0}, {last, 30.0}}));

    // Reading later never closes the open minute: minutes after it are absent.
    const auto later = tracker.series(100, std::nullopt, at(5));
    ASSERT_TRUE(later);
    // The window follows the moment asked for, not the last record. Asked at minute 5, the sample
    // of minute 0 moves from last - 3 to last - 5 and that of minute 3 from last to last - 2.
    EXPECT_EQ(present(*later), (std::map<std::size_t, double>{{last - 5, 10.0}, {last - 2, 30.0}}));
}

TEST(CPUHistoryTracker, SeriesIsExactlyFiveHoursOldestFirst) {
    CPUHistoryTracker tracker;
    for (std::int64_t minute = 0; minute < 320; ++minute) {
        record(tracker, {{100, static_cast<double>(minute)}}, at(minute));
    }
    const auto series = tracker.series(100, std::nullopt, at(319));
    ASSERT_TRUE(series);
    ASSERT_EQ(series->size(), 300u);
    for (std::size_t i = 0; i < series->size(); ++i) {
        ASSERT_TRUE((*series)[i]) << i;
        // Minutes 0 to 319 were recorded and the window ends at 319, so it begins at minute 20 and
        // element i holds 20 + i.
        EXPECT_EQ(*(*series)[i], static_cast<double>(20 + i)) << i;
    }
    // Before the track began: absent.
    const CPUHistoryTracker::Snapshot snapshot = tracker.snapshot(0);
    ASSERT_EQ(snapshot.entries.size(), 1u);
    EXPECT_EQ(snapshot.entries[0].values.size(), 300u);
    // The track keeps one minute more than the series shows: 300 closed ones, 19 to 318, and the
    // open minute 319, which is in sum and count and not in values.
    EXPECT_EQ(snapshot.entries[0].firstBucket, baseMinute + 19);
}

TEST(CPUHistoryTracker, GapOfThreeHundredMinutesKeepsTheOldMinuteAndOneMoreRestarts) {
    struct Case {
        std::int64_t gap;
        std::vector<std::int16_t> values;
        std::int64_t firstBucket;
    };
    // After a gap of 300 the closed minutes are 0 to 299, which just fit: 12.5 % is stored as 125
    // tenths and the other 299 are -1 for absent. With 301 the old minute no longer fits, so the
    // track begins again at the new minute with no closed values.
    std::vector<std::int16_t> kept(300, -1);
    kept[0] = 125;
    const Case cases[] = {
        {300, kept, baseMinute},
        {301, {}, baseMinute + 301},
    };
    for (const Case& c : cases) {
        CPUHistoryTracker tracker;
        record(tracker, {{100, 12.5}}, at(0));
        record(tracker, {{100, 50.0}}, at(c.gap));
        const auto snapshot = tracker.snapshot(0);
        ASSERT_EQ(snapshot.entries.size(), 1u);
        EXPECT_EQ(snapshot.entries[0].values, c.values) << c.gap;
        EXPECT_EQ(snapshot.entries[0].firstBucket, c.firstBucket) << c.gap;
        EXPECT_EQ(snapshot.entries[0].sum, 50.0);
        EXPECT_EQ(snapshot.entries[0].count, 1);
    }
}

TEST(CPUHistoryTracker, ClockSetBackRestartsTheTrack) {
    CPUHistoryTracker tracker;
    record(tracker, {{1, 30.0}, {2, 40.0}}, at(100));
    // This sample lies 60 minutes before the open minute. Both tracks give up what they held and
    // begin at minute 40, since closed minutes must run forward from firstBucket.
    record(tracker, {{1, 5.0}, {2, 6.0}}, at(40));
    const auto series = tracker.series(1, std::nullopt, at(40));
    ASSERT_TRUE(series);
    EXPECT_EQ(present(*series), (std::map<std::size_t, double>{{last, 5.0}}));
    for (const auto& entry : tracker.snapshot(0).entries) {
        EXPECT_EQ(entry.firstBucket, baseMinute + 40);
        EXPECT_TRUE(entry.values.empty());
    }
}

TEST(CPUHistoryTracker, TrackBelongsToOneStartTime) {
    CPUHistoryTracker tracker;
    // The start time tells apart two processes that had the same pid. A lookup must match it
    // exactly: neither another start time nor an unknown one finds this track.
    record(tracker, {{100, 10.0}}, at(0), 7);
    EXPECT_TRUE(tracker.series(100, 7, at(0)));
    EXPECT_FALSE(tracker.series(100, 8, at(0)));
    EXPECT_FALSE(tracker.series(100, std::nullopt, at(0)));
    EXPECT_FALSE(tracker.series(101, 7, at(0)));

    // The pid now names another process: its track starts afresh.
    record(tracker, {{100, 60.0}}, at(2), 8);
    EXPECT_FALSE(tracker.series(100, 7, at(2)));
    const auto series = tracker.series(100, 8, at(2));
    ASSERT_TRUE(series);
    // The 10.0 of the earlier process would show at last - 2 if the new track had taken it over.
    EXPECT_EQ(present(*series), (std::map<std::size_t, double>{{last, 60.0}}));
}

TEST(CPUHistoryTracker, EmptyBatchChangesNothingAndAMissingKeyLosesItsTrack) {
    CPUHistoryTracker tracker;
    record(tracker, {{100, 10.0}, {200, 20.0}}, at(0));
    // An empty batch is no news about any process, so both tracks survive it. A batch with samples
    // is taken as the full list: the next one lacks pid 100, and that track is dropped. Callers
    // must therefore pass every key they want to keep each time.
    record(tracker, {}, at(5));
    EXPECT_TRUE(tracker.series(100, std::nullopt, at(5)));
    EXPECT_TRUE(tracker.series(200, std::nullopt, at(5)));

    record(tracker, {{200, 30.0}}, at(6));
    EXPECT_FALSE(tracker.series(100, std::nullopt, at(6)));
    EXPECT_TRUE(tracker.series(200, std::nullopt, at(6)));
}

TEST(CPUHistoryTracker, SystemHistoryRecordsRawBusyAndPressureUnderTheirKeys) {
    // The system's histories use the same tracker with these fixed keys in place of pids. The keys
    // are saved in the pid member of the file, so changing them would make saved histories load
    // under the wrong metric.
    EXPECT_EQ(CPUHistoryTracker::systemKey(LoadMetric::cpu), 1);
    EXPECT_EQ(CPUHistoryTracker::systemKey(LoadMetric::memory), 2);

    CPUHistoryTracker system;
    // The processor's busy share comes first and memory pressure second. Neither has a start time,
    // so both are looked up with nullopt.
    sorv::recordSystemHistory(system, 63.0, 41.5, at(0));
    const auto cpu = system.series(CPUHistoryTracker::systemKey(LoadMetric::cpu), std::nullopt, at(0));
    const auto memory = system.series(CPUHistoryTracker::systemKey(LoadMetric::memory), std::nullopt, at(0));
    ASSERT_TRUE(cpu && memory);
    EXPECT_EQ((*cpu)[last], 63.0);
    EXPECT_EQ((*memory)[last], 41.5);
}

TEST(CPUHistoryTracker, SnapshotStoresTenthsRoundedHalfAwayFromZero) {
    struct Case {
        std::optional<double> percent; // none: a minute without samples
        std::int16_t stored;
    };
    // The average is multiplied by ten, rounded and held to at most 1000: 12.25 gives 122.5 and so
    // 123, 12.24 gives 122.4 and so 122, and 123.45 is cut to 1000. A minute without samples is
    // -1, which no real load can give.
    const Case cases[] = {{123.45, 1000}, {12.25, 123},  {12.24, 122},
                          {0.0, 0},       {100.0, 1000}, {std::nullopt, -1}};
    for (const Case& c : cases) {
        CPUHistoryTracker tracker;
        record(tracker, {{100, 1.0}}, at(0));
        if (c.percent) {
            record(tracker, {{100, *c.percent}}, at(1));
        }
        // A minute reaches values when a later sample closes it. The sample at minute 2 closes
        // minute 1, or fills it with -1 when nothing was recorded there, so index 1 is the value
        // under test.
        record(tracker, {{100, 1.0}}, at(2));
        const auto snapshot = tracker.snapshot(0);
        ASSERT_EQ(snapshot.entries.size(), 1u);
        ASSERT_EQ(snapshot.entries[0].values.size(), 2u);
        EXPECT_EQ(snapshot.entries[0].values[1], c.stored) << c.percent.value_or(-1);
    }
}

TEST(CPUHistoryTracker, SnapshotLeavesOutTracksBelowTheLeastPeak) {
    CPUHistoryTracker tracker;
    record(tracker, {{1, 0.0}, {2, 0.5}, {3, 0.49}}, at(0));
    std::vector<std::int32_t> kept;
    for (const auto& entry : tracker.snapshot(0.5).entries) {
        kept.push_back(entry.pid);
    }
    // The limit is inclusive: a peak of 0.5 stays and 0.49 goes. No minute has been closed here,
    // so the open minute's average counts towards the peak too.
    EXPECT_EQ(kept, std::vector<std::int32_t>{2});
}

// Files on disk.

class CPUHistoryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // A folder inside the temporary one that does not exist at first. Store::path() creates it, so
    // file() and write() need no setup.
    std::string folder() const { return dir.path().toStdString() + "/Sorv"; }
    std::string file(std::string_view name = Store::cpuHistoryName) const {
        return Store::path(folder(), name);
    }
    void write(const std::string& text, std::string_view name = Store::cpuHistoryName) const {
        QFile out(QString::fromStdString(file(name)));
        // A failed ASSERT leaves this function and not the calling test, which runs on without the
        // file.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(text.data(), static_cast<qint64>(text.size()));
    }
    std::string read(std::string_view name = Store::cpuHistoryName) const {
        QFile in(QString::fromStdString(file(name)));
        // A missing file reads as empty text, which lets a test check that nothing was saved.
        return in.open(QIODevice::ReadOnly) ? in.readAll().toStdString() : std::string();
    }
};

namespace {

// Every member is passed as raw JSON text, so that a test can put in what a typed value could not
// hold, such as a number past 64 bits or a string where a number belongs.
std::string entryText(const std::string& pid, const std::string& startTime, const std::string& firstBucket,
                      const std::string& values, const std::string& sum, const std::string& count) {
    return R"({"pid":)" + pid + R"(,"startTime":)" + startTime + R"(,"firstBucket":)" + firstBucket +
           R"(,"values":)" + values + R"(,"sum":)" + sum + R"(,"count":)" + count + "}";
}

const std::string minute = std::to_string(baseMinute);

std::string goodEntry(const std::string& pid) {
    // The closed minutes 0 to 2 hold 10.0, nothing and 25.0. The open minute 3 has two samples
    // that sum to 24.5, so it averages 12.25. Tests ask for the series at minute 3 to see this as
    // the last value.
    return entryText(pid, "7", minute, "[100,-1,250]", "24.5", "2");
}

std::string historyText(const std::vector<std::string>& entries) {
    std::string text = R"({"entries":[)";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        text += (i ? "," : "") + entries[i];
    }
    return text + "]}";
}

} // namespace

TEST_F(CPUHistoryStoreTest, PathCreatesTheFolder) {
    const std::string path = Store::path(folder(), "system-history");
    EXPECT_EQ(path, folder() + "/system-history.json");
    EXPECT_TRUE(QDir(QString::fromStdString(folder())).exists());
    // Without a folder there is no path, rather than one at the root of the file system.
    EXPECT_EQ(Store::path("", "cpu-history"), "");
}

TEST_F(CPUHistoryStoreTest, LoadsAGoodFile) {
    // The second start time is the largest unsigned 64-bit number, which would be lost if it
    // passed through a signed integer or a double on its way in.
    write(historyText({goodEntry("4242"), entryText("9", "18446744073709551615", minute, "[]", "0", "0")}));
    const CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);

    const auto series = tracker.series(4242, 7, at(3));
    ASSERT_TRUE(series);
    EXPECT_EQ(present(*series), (std::map<std::size_t, double>{{last - 3, static_cast<double>(10.0f)},
                                                               {last - 1, static_cast<double>(25.0f)},
                                                               {last, 12.25}}));
    // Its open minute has no samples yet: the last element is absent too.
    const auto empty = tracker.series(9, std::numeric_limits<std::uint64_t>::max(), at(0));
    ASSERT_TRUE(empty);
    EXPECT_TRUE(present(*empty).empty());
}

TEST_F(CPUHistoryStoreTest, EntryRulesOnLoading) {
    std::string threeHundredOne = "[";
    for (int i = 0; i < 301; ++i) {
        threeHundredOne += (i ? ",5" : "5");
    }
    threeHundredOne += "]";
    write(historyText({
        entryText("1", "0", minute, threeHundredOne, "0", "0"), // too long: dropped
        entryText("2", "0", minute, "[1500]", "0", "0"),        // above 1000: taken as is
        entryText("3", "1", minute, "[10]", "0", "0"),          // replaced by the later entry
        entryText("3", "2", minute, "[20]", "0", "0"),
    }));
    CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);
    // A startTime of 0 in the file is an unknown start time, so pids 1 and 2 are looked up with
    // nullopt. Pid 1 has 301 values, one more than a track can hold.
    EXPECT_FALSE(tracker.series(1, std::nullopt, at(1)));
    const auto high = tracker.series(2, std::nullopt, at(1));
    ASSERT_TRUE(high);
    // Loading does not cut values to 1000, so 1500 tenths read as 150.0 %. The cut comes when a
    // snapshot is taken.
    EXPECT_EQ((*high)[last - 1], 150.0);
    EXPECT_FALSE(tracker.series(3, 1, at(1)));
    EXPECT_TRUE(tracker.series(3, 2, at(1)));

    // Written back, a value above 100 % is stored as 1000 tenths.
    record(tracker, {{2, 1.0}}, at(1));
    ASSERT_TRUE(Store::save(tracker, folder(), Store::cpuHistoryName));
    const auto saved = Store::load(folder(), Store::cpuHistoryName).snapshot(0);
    // The last batch named pid 2 alone, so pid 3 lost its track before the save and one entry is
    // left.
    ASSERT_EQ(saved.entries.size(), 1u);
    EXPECT_EQ(saved.entries[0].values, std::vector<std::int16_t>{1000});
}

// Each damaged entry sits between two good ones: it alone is dropped, and the next record, which
// does the minute and count arithmetic, runs on sound tracks only.
TEST_F(CPUHistoryStoreTest, DamagedEntryIsDroppedAndTheGoodOnesStay) {
    const std::string max64 = "9223372036854775807";
    const std::string min64 = "-9223372036854775808";
    // Several cases sit just past a limit. Minute 4223371680 is the first of the year 10000, and
    // pid 2147483648 is one more than 32 signed bits hold. A sum of 6600 over 2 samples averages
    // 3300 %, or 33000 tenths, past the 32767 of a 16-bit value. 1e308 is a valid double but far
    // above the largest float, which a closed minute is narrowed to.
    const struct {
        const char* what;
        std::string entry;
    } cases[] = {
        {"minute at the top of 64 bits", entryText("50", "7", max64, "[1,2]", "3", "1")},
        {"minute at the bottom of 64 bits", entryText("50", "7", min64, "[1,2]", "3", "1")},
        {"minute before 1970", entryText("50", "7", "-5", "[1,2]", "3", "1")},
        {"minute past the year 9999", entryText("50", "7", "4223371680", "[]", "3", "1")},
        {"count at the top of 64 bits", entryText("50", "7", minute, "[1]", "3", max64)},
        {"negative count", entryText("50", "7", minute, "[1]", "3", "-1")},
        {"count no minute can hold", entryText("50", "7", minute, "[1]", "3", "60001")},
        {"fractional count", entryText("50", "7", minute, "[1]", "3", "1.5")},
        {"count as text", entryText("50", "7", minute, "[1]", "3", "\"1\"")},
        {"sum beyond any float", entryText("50", "7", minute, "[1]", "1e308", "2")},
        {"negative sum", entryText("50", "7", minute, "[1]", "-3", "2")},
        {"sum without a count", entryText("50", "7", minute, "[1]", "3", "0")},
        {"average above the widest minute", entryText("50", "7", minute, "[1]", "6600", "2")},
        {"sum as text", entryText("50", "7", minute, "[1]", "\"3\"", "2")},
        {"pid past 32 bits", entryText("2147483648", "7", minute, "[1]", "3", "1")},
        {"pid as text", entryText("\"50\"", "7", minute, "[1]", "3", "1")},
        {"negative start time", entryText("50", "-7", minute, "[1]", "3", "1")},
        {"value past 16 bits", entryText("50", "7", minute, "[40000]", "3", "1")},
        {"fractional value", entryText("50", "7", minute, "[1.5]", "3", "1")},
        {"values not an array", entryText("50", "7", minute, "{}", "3", "1")},
        {"values as null", entryText("50", "7", minute, "null", "3", "1")},
        {"missing sum", R"({"pid":50,"startTime":7,"firstBucket":)" + minute + R"(,"values":[],"count":1})"},
        {"missing values", R"({"pid":50,"startTime":7,"firstBucket":)" + minute + R"(,"sum":1,"count":1})"},
        {"entry not an object", "[50,7]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(historyText({goodEntry("10"), c.entry, goodEntry("20")}));
        CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);
        EXPECT_TRUE(tracker.series(10, 7, at(3)));
        EXPECT_TRUE(tracker.series(20, 7, at(3)));
        // Pid 50 is asked for with the start time that most of the damaged entries carry, so a
        // track that slipped through would be found.
        EXPECT_FALSE(tracker.series(50, 7, at(3)));

        // The batch names pid 50 as well, which must begin a new track: its series then has the
        // one value 3.0 and nothing from the damaged entry.
        record(tracker, {{10, 1.0}, {20, 2.0}, {50, 3.0}}, at(4), 7);
        const auto series = tracker.series(50, 7, at(4));
        ASSERT_TRUE(series);
        EXPECT_EQ(present(*series), (std::map<std::size_t, double>{{last, 3.0}}));
        const auto kept = tracker.series(10, 7, at(4));
        ASSERT_TRUE(kept);
        // Recording at minute 4 closed the loaded minute 3. Its average 24.5 / 2 = 12.25 is exact
        // in float, so no cast is needed.
        EXPECT_EQ((*kept)[last - 1], 12.25);
    }
}

TEST_F(CPUHistoryStoreTest, UnreadableFileGivesTheEmptyTracker) {
    const std::string good = historyText({goodEntry("10")});
    // In these cases the whole file is given up, the good entry included. 1e400 fits no double and
    // fails the parse itself, unlike 1e308, which costs only its own entry. The last text is
    // well-formed JSON, yet 200,000 nested arrays could exhaust the stack of a reader that calls
    // itself for each level.
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"truncated", good.substr(0, good.size() / 2)},
        {"empty", ""},
        {"not JSON", "entries: 10"},
        {"an array", "[" + goodEntry("10") + "]"},
        {"no entries", R"({"tracks":[]})"},
        {"entries not an array", R"({"entries":{"10":1}})"},
        {"a number too wide for any double", historyText({entryText("10", "7", minute, "[]", "1e400", "1")})},
        {"garbage nested deep beside a good entry", R"({"entries":[)" + goodEntry("10") + R"(],"junk":)" +
                                                        std::string(200'000, '[') +
                                                        std::string(200'000, ']') + "}"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write(c.text);
        CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);
        EXPECT_TRUE(tracker.snapshot(0).entries.empty());
        // The tracker that comes from a refused file must work like a new one.
        record(tracker, {{10, 4.0}}, at(1), 7);
        EXPECT_TRUE(tracker.series(10, 7, at(1)));
    }
    // A refused file has already been moved aside by load(), so there may be nothing left to
    // remove and the result is not checked. A missing file has to give the same empty tracker.
    QFile::remove(QString::fromStdString(file()));
    EXPECT_TRUE(Store::load(folder(), Store::cpuHistoryName).snapshot(0).entries.empty());
}

// Valid entries, but far more than a history holds: refused as damaged, and the next save replaces it.
TEST_F(CPUHistoryStoreTest, FileBeyondTheSizeCapIsRefused) {
    std::string text = R"({"entries":[)" + goodEntry("10");
    const std::string more = "," + goodEntry("11");
    // Runs until the text is at least one byte over the cap, even before the closing brackets are
    // added.
    while (static_cast<std::int64_t>(text.size()) <= Store::maxFileBytes) {
        text += more;
    }
    write(text + "]}");
    CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);
    EXPECT_TRUE(tracker.snapshot(0).entries.empty());

    record(tracker, {{12, 4.0}}, at(1), 7);
    ASSERT_TRUE(Store::save(tracker, folder(), Store::cpuHistoryName));
    // So small a file can hold just the new track, so nothing of the oversized text is left under
    // this name.
    EXPECT_LT(read().size(), 1000u);
    EXPECT_TRUE(Store::load(folder(), Store::cpuHistoryName).series(12, 7, at(1)));
}

TEST_F(CPUHistoryStoreTest, SavedHistoryReloadsTheSame) {
    CPUHistoryTracker tracker;
    const std::uint64_t wideStart = 0xFFFF'FFFF'FFFF'FFF0ULL;
    // Each minute gets two samples, at 10 and 40 seconds, so the open minute is saved with a count
    // of 2. Skipping minute 3 puts a -1 among the closed values. The averages of pid 100, such as
    // 10.33, are no whole tenths, so saving has to round them.
    for (std::int64_t minute = 0; minute < 7; ++minute) {
        if (minute == 3) {
            continue; // a minute without samples
        }
        const std::vector<Sample> samples{{100, 10.0 + static_cast<double>(minute) / 3},
                                          {200, 99.95},
                                          {300, 0.1}}; // idle: left out of the file
        tracker.record(
            samples, [&](pid_t pid) { return pid == 100 ? std::optional(wideStart) : std::nullopt; },
            at(minute));
        tracker.record(
            samples, [&](pid_t pid) { return pid == 100 ? std::optional(wideStart) : std::nullopt; },
            at(minute, 40));
    }
    ASSERT_TRUE(Store::save(tracker, folder(), Store::cpuHistoryName));
    const CPUHistoryTracker loaded = Store::load(folder(), Store::cpuHistoryName);
    // save() leaves out tracks with a peak below 0.5, hence the different limits. Snapshots are
    // compared because both sides are then rounded to tenths; the closed minutes of the two series
    // would differ.
    EXPECT_EQ(loaded.snapshot(0), tracker.snapshot(0.5));
    ASSERT_EQ(loaded.snapshot(0).entries.size(), 2u);
    EXPECT_TRUE(loaded.series(100, wideStart, at(6)));
    // The open minute is saved as its sum and count without rounding, so its average comes back
    // exactly.
    EXPECT_EQ(loaded.series(100, wideStart, at(6))->at(last),
              tracker.series(100, wideStart, at(6))->at(last));

    // Six members per entry, in their order, with the 64-bit start time exact.
    const auto json = nlohmann::ordered_json::parse(read());
    std::vector<std::string> keys;
    for (const auto& item : json["entries"][0].items()) {
        keys.push_back(item.key());
    }
    EXPECT_EQ(keys, (std::vector<std::string>{"pid", "startTime", "firstBucket", "values", "sum", "count"}));
    // This is wideStart in decimal. Doubles of that size are 2048 apart, so a detour through one
    // would change the digits.
    EXPECT_NE(read().find("18446744073709551600"), std::string::npos);
}

// The text is one compact JSON document, whatever the number of entries, and decodes to what was encoded.
TEST(CPUHistoryStore, EncodesOneDocumentThatDecodesToTheSnapshot) {
    using Entry = CPUHistoryTracker::Snapshot::Entry;
    // The three entries cover the ends of the ranges: a start time above the signed 64-bit range,
    // a negative pid, minute 0 without values, a full track of 300 values and a sum well below 1.
    const Entry first{100, 0xFFFF'FFFF'FFFF'FFF0ULL, baseMinute, {0, -1, 1000, 7}, 12.25, 3};
    const Entry second{-5, 0, 0, {}, 0, 0};
    const Entry third{2'000'000'000, 42, baseMinute - 300, std::vector<std::int16_t>(300, 999), 1e-3, 1};
    // With none, one and three entries, the text is checked without a comma, without a neighbour
    // and with commas between entries.
    const std::vector<std::vector<Entry>> cases = {{}, {first}, {first, second, third}};
    for (const auto& entries : cases) {
        SCOPED_TRACE(entries.size());
        const CPUHistoryTracker::Snapshot snapshot{entries};
        const auto text = Store::encode(snapshot);
        ASSERT_TRUE(text);
        // Parsing and dumping again gives the same text only if it has no spaces and writes its
        // numbers as the library does.
        EXPECT_EQ(nlohmann::ordered_json::parse(*text).dump(), *text);
        EXPECT_EQ(Store::decode(*text), snapshot);
    }
}

TEST_F(CPUHistoryStoreTest, SumThatIsNoNumberSkipsTheSaveAndKeepsThePreviousFile) {
    write(historyText({goodEntry("10")}));
    const std::string before = read();
    CPUHistoryTracker tracker;
    // JSON has no infinity, and the library would write null in its place. One such sum makes the
    // whole save fail, the sound track of pid 10 included, rather than put a damaged entry on
    // disk.
    record(tracker, {{10, 5.0}, {20, std::numeric_limits<double>::infinity()}}, at(0));
    EXPECT_FALSE(Store::save(tracker, folder(), Store::cpuHistoryName));
    EXPECT_EQ(read(), before);
}

// A full disk, stood in for by a file size limit: the history on disk stays whole however often the
// save fails, the failure is said once, and the next start reads the old history as it was.
TEST_F(CPUHistoryStoreTest, SaveThatFailsLeavesTheHistoryByteForByteAndSaysSoOnce) {
    std::vector<std::string> entries;
    // Builds a history far larger than the limit set below, so a save that wrote over the file in
    // place would visibly cut it short.
    for (int pid = 1000; historyText(entries).size() < 21'000; ++pid) {
        entries.push_back(goodEntry(std::to_string(pid)));
    }
    write(historyText(entries));
    const std::string before = read();
    CPUHistoryTracker tracker;
    record(tracker, {{10, 40.0}, {11, 60.0}, {12, 80.0}}, at(0));

    CapturedStderr captured;
    {
        // The limit ends with this block, before the checks. Even three short tracks take more
        // than 100 bytes, so both saves fail.
        const FileSizeLimit limit(100);
        EXPECT_FALSE(Store::save(tracker, folder(), Store::cpuHistoryName));
        EXPECT_FALSE(Store::save(tracker, folder(), Store::cpuHistoryName));
    }
    EXPECT_EQ(read(), before);
    const std::string said = captured.text();
    // Two saves failed but one line was written, so the second failure stayed silent. The line has
    // to name the file.
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    EXPECT_NE(said.find(file()), std::string::npos) << said;

    testing::internal::CaptureStderr();
    const CPUHistoryTracker loaded = Store::load(folder(), Store::cpuHistoryName);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(loaded.snapshot(0).entries.size(), entries.size());
    EXPECT_TRUE(loaded.series(1000, 7, at(3)));
    // Hidden files are listed too, so a temporary file left by a failed save would show up here,
    // as would a copy set aside by load().
    EXPECT_EQ(QDir(dir.filePath("Sorv")).entryList(QDir::Files | QDir::Hidden),
              QStringList{"cpu-history.json"});
}

TEST_F(CPUHistoryStoreTest, BothHistoriesAreSavedOnceAMinuteHasPassed) {
    CPUHistoryTracker cpu;
    CPUHistoryTracker system;
    record(cpu, {{100, 50.0}}, at(0));
    sorv::recordSystemHistory(system, 70.0, 60.0, at(0));

    const MonoTime start(std::chrono::hours(5));
    MonoTime lastSave = start;
    // At 59.9 seconds nothing is written and lastSave stays as it was. It must not move on a
    // refused call, or frequent calls would put the save off for ever.
    EXPECT_FALSE(
        sorv::saveHistoriesIfDue(cpu, system, folder(), lastSave, start + std::chrono::milliseconds(59'900)));
    EXPECT_EQ(lastSave, start);
    EXPECT_TRUE(read(Store::cpuHistoryName).empty());

    const MonoTime due = start + std::chrono::seconds(60);
    // Exactly 60 seconds is enough. lastSave takes the time passed in, and the next minute counts
    // from there.
    EXPECT_TRUE(sorv::saveHistoriesIfDue(cpu, system, folder(), lastSave, due));
    EXPECT_EQ(lastSave, due);
    EXPECT_EQ(Store::load(folder(), Store::cpuHistoryName).snapshot(0), cpu.snapshot(0.5));
    EXPECT_EQ(Store::load(folder(), Store::systemHistoryName).snapshot(0), system.snapshot(0.5));
}

// A file that cannot be used whole is kept beside itself, replacing an older one, with one line on stderr;
// what could be used is loaded all the same.
TEST_F(CPUHistoryStoreTest, FileThatCannotBeUsedIsSetAsideWithOneLine) {
    // keepsGoodEntry is true where the JSON parses and a single entry breaks a rule. The nested
    // objects lack member names, so that text is no JSON at all and takes the good entry down with
    // it.
    const std::string good = historyText({goodEntry("10")});
    const struct {
        const char* what;
        std::string text;
        bool keepsGoodEntry;
    } cases[] = {
        {"cut short", good.substr(0, good.size() - 3), false},
        {"nested three hundred thousand deep", std::string(300'000, '[') + std::string(300'000, ']'), false},
        {"an object nested deep as an entry",
         historyText({goodEntry("10"), std::string(100'000, '{') + std::string(100'000, '}')}), false},
        {"one damaged entry beside a good one",
         historyText({goodEntry("10"), entryText("50", "7", minute, "[1]", "3", "1.5")}), true},
        {"an entry no tracker could have written",
         historyText({goodEntry("10"), entryText("50", "7", "-5", "[1,2]", "3", "1")}), true},
    };
    const std::string aside = file() + ".damaged";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        {
            // Each case starts with an older file in the way, so every one of them also proves
            // that it is replaced.
            QFile older(QString::fromStdString(aside));
            ASSERT_TRUE(older.open(QIODevice::WriteOnly));
            older.write("an older damaged file");
        }
        write(c.text);
        testing::internal::CaptureStderr();
        const CPUHistoryTracker tracker = Store::load(folder(), Store::cpuHistoryName);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_EQ(static_cast<bool>(tracker.series(10, 7, at(3))), c.keepsGoodEntry);
        // The file moves aside even when its good entry was loaded, so a later save cannot wipe
        // out the damaged part.
        EXPECT_FALSE(QFile::exists(QString::fromStdString(file())));
        QFile kept(QString::fromStdString(aside));
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        // The copy matches byte for byte: it is the file as found, not what could be read from it.
        EXPECT_EQ(kept.readAll().toStdString(), c.text);
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(aside), std::string::npos) << said;
    }
}

TEST_F(CPUHistoryStoreTest, FileBeyondTheSizeCapIsSetAside) {
    std::string text = R"({"entries":[)" + goodEntry("10");
    const std::string more = "," + goodEntry("11");
    while (static_cast<std::int64_t>(text.size()) <= Store::maxFileBytes) {
        text += more;
    }
    text += "]}";
    write(text);
    testing::internal::CaptureStderr();
    EXPECT_TRUE(Store::load(folder(), Store::cpuHistoryName).snapshot(0).entries.empty());
    EXPECT_NE(testing::internal::GetCapturedStderr().find("cpu-history.json.damaged"), std::string::npos);
    // The whole file is kept although it is over the cap, which limits what is read and not what
    // is set aside.
    EXPECT_EQ(QFileInfo(QString::fromStdString(file() + ".damaged")).size(),
              static_cast<qint64>(text.size()));
}

// A good file, and no file at all, are read without a word and stay where they are.
TEST_F(CPUHistoryStoreTest, UsableOrMissingFileIsLeftAlone) {
    testing::internal::CaptureStderr();
    // There is no file yet at this point. One capture spans this load and that of the good file,
    // so neither may print.
    EXPECT_TRUE(Store::load(folder(), Store::cpuHistoryName).snapshot(0).entries.empty());
    write(historyText({goodEntry("10")}));
    EXPECT_TRUE(Store::load(folder(), Store::cpuHistoryName).series(10, 7, at(3)));
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_TRUE(QFile::exists(QString::fromStdString(file())));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(file() + ".damaged")));
}

// Past the cap the text leaves out the entries whose tracks began first (then the lowest pids), never
// more than it must, and stays one document that decodes to the rest.
TEST(CPUHistoryStore, TextPastTheCapLeavesOutTheOldestEntriesFirst) {
    CPUHistoryTracker::Snapshot snapshot;
    // The tracks begin out of pid order, with 6 and 8 in the same minute. They must go in the
    // order 6, 8, 7, 5, 9: by first minute, then by pid.
    for (const auto& [pid, firstBucket] : std::vector<std::pair<int, std::int64_t>>{{5, baseMinute + 2},
                                                                                    {6, baseMinute},
                                                                                    {7, baseMinute + 1},
                                                                                    {8, baseMinute},
                                                                                    {9, baseMinute + 3}}) {
        snapshot.entries.push_back({pid, 7, firstBucket, std::vector<std::int16_t>(50, 1000), 1.0, 1});
    }
    const std::string whole = *Store::encode(snapshot);
    // An empty document, {"entries":[]}, is 14 bytes. What remains is five entries and four
    // commas, and the division by 5 drops the commas: (5 * size + 4) / 5 = size.
    const auto entrySize =
        static_cast<std::int64_t>(whole.size() - 14) / 5; // the same width each, and a comma between
    // Leaving out an entry saves its size and a comma. One byte under the whole costs pid 6, which
    // leaves whole - entrySize - 1 bytes; the next limit is one byte below that and costs pid 8
    // too. The fourth is one byte below what three removals leave, so a fourth entry goes and 9
    // remains. In 20 bytes no entry fits, but the empty document does.
    const struct {
        std::int64_t maxBytes;
        std::vector<std::int32_t> kept;
    } cases[] = {
        {static_cast<std::int64_t>(whole.size()), {5, 6, 7, 8, 9}},
        {static_cast<std::int64_t>(whole.size()) - 1, {5, 7, 8, 9}},
        {static_cast<std::int64_t>(whole.size()) - entrySize - 2, {5, 7, 9}},
        {static_cast<std::int64_t>(whole.size()) - 3 * entrySize - 4, {9}},
        {20, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.maxBytes);
        const auto text = Store::encode(snapshot, c.maxBytes);
        ASSERT_TRUE(text);
        EXPECT_LE(static_cast<std::int64_t>(text->size()), c.maxBytes);
        const auto decoded = Store::decode(*text);
        ASSERT_TRUE(decoded);
        std::vector<std::int32_t> kept;
        for (const auto& entry : decoded->entries) {
            kept.push_back(entry.pid);
        }
        // Entries are chosen by age but stay in the order of the snapshot.
        EXPECT_EQ(kept, c.kept);
    }
}

// The writer never leaves a file its reader would refuse: a history larger than the cap is saved
// without its oldest tracks, and read back without a word.
TEST_F(CPUHistoryStoreTest, HistoryLargerThanTheCapIsSavedSoThatItLoads) {
    CPUHistoryTracker::Snapshot snapshot;
    std::int64_t written = 0;
    // The first minute depends on pid % 7, so old and young tracks are mixed through the whole
    // list. Simply cutting off its front or its end would not pass the check below.
    for (std::int32_t pid = 100; written <= Store::maxFileBytes; ++pid) {
        snapshot.entries.push_back(
            {pid, 7, baseMinute + pid % 7, std::vector<std::int16_t>(300, 1000), 50.0, 1});
        // Estimates the entry's text: 300 values of "1000," at 5 bytes each, and 80 for the other
        // members.
        written += 300 * 5 + 80;
    }
    const CPUHistoryTracker tracker(snapshot);
    ASSERT_TRUE(Store::save(tracker, folder(), Store::cpuHistoryName));
    EXPECT_LE(QFileInfo(QString::fromStdString(file())).size(), Store::maxFileBytes);

    testing::internal::CaptureStderr();
    const auto loaded = Store::load(folder(), Store::cpuHistoryName).snapshot(0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_FALSE(loaded.entries.empty());
    // Every track peaks at 100 %, so none is left out as idle and the cap alone explains the
    // missing ones.
    EXPECT_LT(loaded.entries.size(), snapshot.entries.size());
    // What went first began first: every track left out began no later than every track kept.
    std::int64_t earliestKept = std::numeric_limits<std::int64_t>::max();
    for (const auto& entry : loaded.entries) {
        earliestKept = std::min(earliestKept, entry.firstBucket);
    }
    std::size_t leftOutAfter = 0;
    for (const auto& entry : snapshot.entries) {
        const bool kept = std::any_of(loaded.entries.begin(), loaded.entries.end(),
                                      [&](const auto& e) { return e.pid == entry.pid; });
        // Counts tracks left out although they began later than a kept one. An equal minute is
        // allowed, since about a seventh of the tracks share each first minute and the cut may
        // fall among them.
        leftOutAfter += !kept && entry.firstBucket > earliestKept ? 1 : 0;
    }
    EXPECT_EQ(leftOutAfter, 0u);
}
