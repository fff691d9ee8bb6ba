/*
 * Checks how the list of paused processes outlives the program: its text form, its storage while
 * processes are stopped, and its use at the next launch. persistStopped writes pid and start time
 * of the members to the settings and hands the pids to a watchdog process; resumeLeftoverPaused
 * later reads the list, sends SIGCONT where the start time still matches, and removes the key or
 * renames it if the list is damaged. An older list of bare pids goes through the same call without
 * that comparison. The fixture uses real child processes and a settings file in a temporary
 * folder.
 */
#include "monitor/PausePersistence.h"
#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"
#include "common/ScopeExit.h"
#include "monitor/PauseWatchdog.h"
#include "platform/linux/CleanChildLauncher.h"
#include "platform/linux/PosixProcessSignals.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>

namespace sorv {
namespace {

using pausePersistence::PausedEntry;
using test::ChildProcesses;
using test::ChildProcessTable;
using test::isStopped;
using test::processExists;
using test::ScopeExit;
using test::waitUntilNotStopped;

// ---- stored entries ----

struct EntryCase {
    const char* text;
    std::optional<PausedEntry> expected;
};

// Empty parts between colons are skipped and exactly two numbers must remain, so 123::456 passes
// and 1:2:3 does not. Range is checked by type: 2147483648 is one above the largest 32-bit pid,
// 18446744073709551616 one above the largest start time. A negative pid parses, while a minus sign
// on the unsigned start time fails.
TEST(PausedEntryTest, ParsesOnlyAPidAndAStartTime) {
    const EntryCase cases[] = {
        {"123:456", PausedEntry{123, 456}},
        {"123::456", PausedEntry{123, 456}},
        {":123:456:", PausedEntry{123, 456}},
        {"123:0", PausedEntry{123, 0}},
        {"-5:7", PausedEntry{-5, 7}},
        {"123:18446744073709551615", PausedEntry{123, std::numeric_limits<std::uint64_t>::max()}},
        {"123:18446744073709551616", std::nullopt},
        {"2147483648:1", std::nullopt},
        {"1:2:3", std::nullopt},
        {"123", std::nullopt},
        {"abc:456", std::nullopt},
        {"123:45x", std::nullopt},
        {"123:-5", std::nullopt},
        {" 123:456", std::nullopt},
        {":", std::nullopt},
        {"", std::nullopt},
    };
    for (const EntryCase& c : cases) {
        EXPECT_EQ(pausePersistence::parseEntry(c.text), c.expected) << c.text;
    }
}

TEST(PausedEntryTest, FormatsWhatItParses) {
    const PausedEntry entry{4242, 18446744073709551615u};
    EXPECT_EQ(pausePersistence::formatEntry(entry), "4242:18446744073709551615");
    EXPECT_EQ(pausePersistence::parseEntry(pausePersistence::formatEntry(entry)), entry);
}

struct LegacyCase {
    std::vector<std::string> stored;
    std::vector<pid_t> expected;
};

// Two kinds of bad value are treated differently. Text that is no integer empties the whole list,
// whereas an integer outside the 32-bit range is dropped by itself: 4294967301 is 2^32 + 5 and
// must not be cut down to pid 5, while the 7 beside it stays. 0 passes here; it is held back when
// the list is acted on.
TEST(LegacyPausedPIDsTest, TakesIntegersOnlyAndDropsWhatNoPidCanHold) {
    const LegacyCase cases[] = {
        {{"5", "6"}, {5, 6}},       {{"0", "1", "-3"}, {0, 1, -3}}, {{"5", "x"}, {}}, {{"5", ""}, {}},
        {{"4294967301", "7"}, {7}}, {{"-2147483649"}, {}},          {{}, {}},
    };
    for (const LegacyCase& c : cases) {
        EXPECT_EQ(pausePersistence::parseLegacyPIDs(c.stored), c.expected)
            << ::testing::PrintToString(c.stored);
    }
}

// ---- with real processes and a real settings file ----

class PausePersistenceTest : public ::testing::Test {
protected:
    platform::PosixProcessSignals signalSender;
    const std::shared_ptr<platform::ProcessLauncher> launcher =
        std::make_shared<platform::CleanChildLauncher>();

    void SetUp() override {
        ASSERT_TRUE(folder.isValid());
        defaults = std::make_unique<platform::UserDefaults>(iniPath());
    }

    std::string iniPath() const { return folder.filePath("settings.ini").toStdString(); }
    // Reads the file itself rather than asking defaults, so a match shows that the value reached
    // the disk.
    std::string iniText() const {
        QFile file(QString::fromStdString(iniPath()));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    // Needs a child whose start time can still be read; a process that has ended gives an empty
    // optional.
    std::string entryFor(pid_t child) const {
        return pausePersistence::formatEntry({child, *table.startTime(child)});
    }

    // Declared first so that it ends the children, and any watchdog, last.
    ChildProcesses children;
    QTemporaryDir folder;
    // Reads real start times; startTimeShift lets a test change what is reported for a pid, as if
    // another process had taken it.
    ChildProcessTable table;
    std::unique_ptr<platform::UserDefaults> defaults;
};

TEST_F(PausePersistenceTest, EveryChangeStoresMembersWithTheirStartTimesAndFeedsTheWatchdog) {
    const pid_t sorvStandIn = children.spawnSleeper();
    const pid_t a1 = children.spawnStopped(), a2 = children.spawnStopped(), b1 = children.spawnStopped();
    ASSERT_TRUE(sorvStandIn && a1 && a2 && b1);
    PauseWatchdog watchdog(folder.filePath("data").toStdString(), launcher, sorvStandIn);
    // Map keys decide the order of the stored list, so the leaders are chosen to sort A before B
    // whatever pids the system gave: with a1 = 501 and b1 = 503 they are 500 and 504. The keys
    // themselves are not stored, just the members.
    const pid_t leaderA = std::min(a1, b1) - 1;
    const pid_t leaderB = std::max(a1, b1) + 1;

    // The 0 among the members must be left out, and a2 stays ahead of a1: members keep their order
    // and are not sorted by pid.
    std::map<pid_t, std::vector<pid_t>> stopped{{leaderA, {a2, 0, a1}}};
    pausePersistence::persistStopped(stopped, table, *defaults, watchdog);
    // Handed to children before the first check, so that an ASSERT that returns early does not
    // leave the watchdog running.
    const std::optional<pid_t> watchdogPID = watchdog.processID();
    children.adopt(watchdogPID);
    EXPECT_EQ(defaults->stringList(pausePersistence::pausedProcessesKey),
              (std::vector<std::string>{entryFor(a2), entryFor(a1)}));
    EXPECT_NE(iniText().find(entryFor(a2)), std::string::npos) << "written to disk at once";
    ASSERT_TRUE(watchdog.isRunning());
    std::string expectedFile = std::to_string(a2) + "\n" + std::to_string(a1);
    QFile pidsFile(QString::fromStdString(watchdog.filePath()));
    ASSERT_TRUE(pidsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pidsFile.readAll().toStdString(), expectedFile);
    pidsFile.close();

    // A second paused application: the lists grow, the same watchdog stays.
    stopped[leaderB] = {b1};
    pausePersistence::persistStopped(stopped, table, *defaults, watchdog);
    EXPECT_EQ(defaults->stringList(pausePersistence::pausedProcessesKey),
              (std::vector<std::string>{entryFor(a2), entryFor(a1), entryFor(b1)}));
    EXPECT_EQ(watchdog.processID(), watchdogPID);
    ASSERT_TRUE(pidsFile.open(QIODevice::ReadOnly));
    EXPECT_EQ(pidsFile.readAll().toStdString(), expectedFile + "\n" + std::to_string(b1));
    pidsFile.close();

    // The last one resumed: an empty list is stored, the watchdog ends and its file goes.
    pausePersistence::persistStopped({}, table, *defaults, watchdog);
    EXPECT_TRUE(defaults->contains(pausePersistence::pausedProcessesKey));
    EXPECT_TRUE(defaults->stringList(pausePersistence::pausedProcessesKey).empty());
    // The line has to end right after the equals sign, without Qt's @Invalid() marker.
    EXPECT_NE(iniText().find("sorv.pausedProcesses=\n"), std::string::npos) << iniText();
    EXPECT_FALSE(watchdog.isRunning());
    ASSERT_TRUE(watchdogPID);
    EXPECT_FALSE(processExists(*watchdogPID));
    EXPECT_FALSE(QFile::exists(QString::fromStdString(watchdog.filePath())));
}

TEST_F(PausePersistenceTest, StoresZeroForAProcessWhoseStartTimeCannotBeRead) {
    const pid_t pid = children.spawnSleeper();
    ASSERT_GT(pid, 0);
    // Once the child has ended, the table has no start time for its pid. The entry is then written
    // with 0, which a later launch does not accept as a match.
    children.end(pid);
    // The shell path does not exist, so the entry must be stored whether or not a watchdog comes
    // up.
    PauseWatchdog watchdog(folder.filePath("data").toStdString(), launcher, ::getpid(), "/nonexistent/sh");
    pausePersistence::persistStopped({{pid, {pid}}}, table, *defaults, watchdog);
    EXPECT_EQ(defaults->stringList(pausePersistence::pausedProcessesKey),
              std::vector<std::string>{std::to_string(pid) + ":0"});
    watchdog.stop();
}

// Which stored entries continue their (stopped, real) process at launch.
struct LeftoverCase {
    const char* name;
    std::function<std::string(pid_t pid, std::uint64_t start)> stored;
    bool continued;
};

TEST_F(PausePersistenceTest, LeftoversAreContinuedOnlyWhileTheStartTimeMatches) {
    const LeftoverCase cases[] = {
        {"same start time",
         [](pid_t p, std::uint64_t s) { return std::to_string(p) + ":" + std::to_string(s); }, true},
        {"two colons", [](pid_t p, std::uint64_t s) { return std::to_string(p) + "::" + std::to_string(s); },
         true},
        {"other start time",
         [](pid_t p, std::uint64_t s) { return std::to_string(p) + ":" + std::to_string(s + 1); }, false},
        {"start time 0", [](pid_t p, std::uint64_t) { return std::to_string(p) + ":0"; }, false},
        {"three numbers",
         [](pid_t p, std::uint64_t s) { return std::to_string(p) + ":" + std::to_string(s) + ":1"; }, false},
        {"pid only", [](pid_t p, std::uint64_t) { return std::to_string(p); }, false},
    };
    std::vector<pid_t> pids;
    std::vector<std::string> stored;
    // All cases go into one list with a child each, so refused entries sit beside accepted ones
    // and must not affect them. The match is exact: a start time off by one already means another
    // process.
    for (const LeftoverCase& c : cases) {
        pids.push_back(children.spawnStopped());
        ASSERT_GT(pids.back(), 0) << c.name;
        stored.push_back(c.stored(pids.back(), *table.startTime(pids.back())));
    }
    stored.push_back(":");
    stored.push_back("abc:12");
    defaults->setStringList(pausePersistence::pausedProcessesKey, stored);

    pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);

    for (std::size_t i = 0; i < std::size(cases); ++i) {
        if (cases[i].continued) {
            EXPECT_TRUE(waitUntilNotStopped(pids[i])) << cases[i].name;
        } else {
            EXPECT_TRUE(isStopped(pids[i])) << cases[i].name;
        }
    }
    EXPECT_FALSE(defaults->contains(pausePersistence::pausedProcessesKey));
    // The equals sign matters in this search: the unreadable entries cause the list to be kept
    // under the same key with .damaged added, which a search without the sign would find.
    EXPECT_EQ(iniText().find("pausedProcesses="), std::string::npos) << "removed on disk too";
}

TEST_F(PausePersistenceTest, AProcessThatTookOverAStoredPidIsNotContinued) {
    const pid_t child = children.spawnStopped();
    ASSERT_GT(child, 0);
    const std::uint64_t recorded = *table.startTime(child);
    defaults->setStringList(pausePersistence::pausedProcessesKey,
                            {pausePersistence::formatEntry({child, recorded})});
    // Shifted after the entry was written: the child was recorded with, say, 5000 and now reads
    // 6000, as a new process under a reused pid would.
    table.startTimeShift[child] = 1000;

    pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);

    EXPECT_TRUE(isStopped(child));
    EXPECT_FALSE(defaults->contains(pausePersistence::pausedProcessesKey));
}

TEST_F(PausePersistenceTest, AnEntryStoredWithoutAStartTimeIsNeverContinued) {
    const pid_t child = children.spawnStopped();
    ASSERT_GT(child, 0);
    defaults->setStringList(pausePersistence::pausedProcessesKey, {std::to_string(child) + ":0"});
    // Even a reading of 0 now is no proof that it is the same process.
    table.startTimeShift[child] = -static_cast<std::int64_t>(*table.startTime(child));
    // Makes sure the comparison really is 0 against 0; any other reading would be refused as a
    // plain mismatch and leave the rule for 0 untested.
    ASSERT_EQ(table.startTime(child), 0u);

    pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);

    EXPECT_TRUE(isStopped(child));
}

// Atomic because the signal handler changes it while the test runs, and global because a lambda
// used as sa_handler cannot capture.
std::atomic<int> continuesReceived{0};

TEST_F(PausePersistenceTest, LegacyPidsAreContinuedWithoutCheckExceptLowPidsAndOurOwn) {
    const pid_t listed = children.spawnStopped(), outOfRange = children.spawnStopped(),
                besideText = children.spawnStopped();
    ASSERT_TRUE(listed && outOfRange && besideText);

    struct sigaction counting {};
    // A signal to pid 0 goes to the caller's whole process group, which includes this test, so
    // both pid 0 and our own pid would raise this count.
    counting.sa_handler = [](int) { continuesReceived.fetch_add(1); };
    sigemptyset(&counting.sa_mask);
    struct sigaction previous {};
    ASSERT_EQ(::sigaction(SIGCONT, &counting, &previous), 0);
    const ScopeExit restore([&] { ::sigaction(SIGCONT, &previous, nullptr); });
    continuesReceived = 0;

    // Stored as integers, as the older list was; a value beyond any pid must not land on a real one.
    {
        // The inner block destroys raw, which writes the values to the file, before the list is
        // read.
        QSettings raw(QString::fromStdString(iniPath()), QSettings::IniFormat);
        // The last number keeps outOfRange's pid in its low 32 bits: for pid 700 it is 4294967996,
        // which a plain cast to a 32-bit pid would turn back into 700.
        raw.setValue(pausePersistence::legacyPausedPIDsKey,
                     QVariantList{0, 1, static_cast<qlonglong>(::getpid()), static_cast<qlonglong>(listed),
                                  (qlonglong{1} << 32) + outOfRange});
    }
    pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);

    EXPECT_TRUE(waitUntilNotStopped(listed));
    EXPECT_TRUE(isStopped(outOfRange));
    EXPECT_EQ(continuesReceived.load(), 0) << "pid 0 or our own pid was signalled";
    EXPECT_FALSE(defaults->contains(pausePersistence::legacyPausedPIDsKey));

    // A list that is not all integers counts as empty, and is removed all the same.
    defaults->setStringList(pausePersistence::legacyPausedPIDsKey, {std::to_string(besideText), "x"});
    pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);
    EXPECT_TRUE(isStopped(besideText));
    EXPECT_FALSE(defaults->contains(pausePersistence::legacyPausedPIDsKey));
}

// A list with entries that cannot be read is kept beside its key, with one line on stderr, while its
// readable entries are acted on; a readable list goes without a word.
TEST_F(PausePersistenceTest, AListThatCannotBeReadWholeIsSetAsideBesideItsKey) {
    const pid_t child = children.spawnStopped();
    ASSERT_GT(child, 0);
    // A list counts as damaged by its form, not by whether something is continued. 5:0 is well
    // formed though it is not continued, and 4294967301 is an integer though no pid can hold it,
    // so neither list is kept.
    const struct {
        const char* key;
        std::vector<std::string> stored;
        bool damaged;
    } cases[] = {
        {pausePersistence::pausedProcessesKey, {entryFor(child), "abc:12", ":"}, true},
        {pausePersistence::pausedProcessesKey, {entryFor(child), "5:0"}, false},
        {pausePersistence::legacyPausedPIDsKey, {"0", "x"}, true},
        {pausePersistence::legacyPausedPIDsKey, {"0", "4294967301"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key + (" " + c.stored.back()));
        const std::string aside = std::string(c.key) + ".damaged";
        // Two cases share each key, so the copy set aside by the first would otherwise be found
        // when the second expects none.
        defaults->remove(aside);
        defaults->setStringList(c.key, c.stored);
        testing::internal::CaptureStderr();
        pausePersistence::resumeLeftoverPaused(*defaults, table, signalSender);
        const std::string said = testing::internal::GetCapturedStderr();

        EXPECT_FALSE(defaults->contains(c.key));
        const platform::UserDefaults reread(iniPath());
        if (c.damaged) {
            EXPECT_EQ(reread.stringList(aside), c.stored);
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
            EXPECT_NE(said.find(aside), std::string::npos) << said;
        } else {
            EXPECT_FALSE(reread.contains(aside));
            EXPECT_EQ(said, "");
        }
    }
    EXPECT_TRUE(waitUntilNotStopped(child));
}

TEST_F(PausePersistenceTest, AfterANormalQuitTheNextLaunchFindsAnEmptyListAndRemovesIt) {
    const pid_t sorvStandIn = children.spawnSleeper(), app = children.spawnStopped();
    ASSERT_TRUE(sorvStandIn && app);
    PauseWatchdog watchdog(folder.filePath("data").toStdString(), launcher, sorvStandIn);
    pausePersistence::persistStopped({{app, {app}}}, table, *defaults, watchdog);
    const std::optional<pid_t> watchdogPID = watchdog.processID();
    children.adopt(watchdogPID);
    // Quitting continues the process itself, then clears the map.
    ::kill(app, SIGCONT);
    // The empty map ends the watchdog and leaves an empty list under the key, which is the state
    // the next launch meets.
    pausePersistence::persistStopped({}, table, *defaults, watchdog);
    ASSERT_TRUE(watchdogPID);
    EXPECT_FALSE(processExists(*watchdogPID));

    platform::UserDefaults nextLaunch(iniPath());
    EXPECT_TRUE(nextLaunch.contains(pausePersistence::pausedProcessesKey));
    testing::internal::CaptureStderr();
    pausePersistence::resumeLeftoverPaused(nextLaunch, table, signalSender);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "an empty list is nothing damaged";
    EXPECT_FALSE(nextLaunch.contains(pausePersistence::pausedProcessesKey));
    // Searched without the equals sign, so a copy kept under the .damaged name would be found too.
    EXPECT_EQ(iniText().find("pausedProcesses"), std::string::npos) << iniText();
}

// A value Qt stored under a type of its own, in place of either list, is no list at all: it is kept beside
// its key with its line as it stood, with one line on stderr, and nothing is continued.
TEST_F(PausePersistenceTest, ATypedValueInPlaceOfAListIsSetAsideWithItsLine) {
    const pid_t child = children.spawnStopped();
    ASSERT_GT(child, 0);
    const std::string entry = entryFor(child);
    // The first and last values contain an entry that matches the stopped child, so under the
    // pausedProcesses key, reading even a part of them as a list would continue it.
    const std::string typed[] = {
        "@ByteArray(" + entry + ")",
        "@Rect(1 2 3 4)",
        "@Variant(\\0\\0\\0\\x2\\0\\0\\0\\0\\x5)",
        "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x84\\xe3\\0\\xa8\\x88\\x88\\x1)",
        entry + ", @Size(3 4)",
    };
    int file = 0;
    for (const char* key : {pausePersistence::pausedProcessesKey, pausePersistence::legacyPausedPIDsKey}) {
        for (const std::string& stored : typed) {
            SCOPED_TRACE(key + ("=" + stored));
            // A file of its own each time: QSettings keeps what it read of a path for later objects on it.
            const QString path = folder.filePath(QString("typed-%1.ini").arg(file++));
            {
                // Closed at the end of the block, so the buffered text is in the file before
                // UserDefaults opens it.
                QFile ini(path);
                ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
                ini.write(("[General]\nsorv.memoryThreshold=70\n" + std::string(key) + "=" + stored + "\n")
                              .c_str());
            }
            platform::UserDefaults launch(path.toStdString());
            testing::internal::CaptureStderr();
            pausePersistence::resumeLeftoverPaused(launch, table, signalSender);
            const std::string said = testing::internal::GetCapturedStderr();

            const std::string aside = std::string(key) + ".damaged";
            EXPECT_EQ(said, "sorv: the setting " + std::string(key) +
                                " cannot be used (it holds no list); it is kept as " + aside + "\n");
            QFile ini(path);
            ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
            // Comparing the complete file shows that just the key was renamed: the value is the
            // same text as before, not one converted by Qt, and the neighbouring setting is
            // untouched.
            EXPECT_EQ(ini.readAll().toStdString(),
                      "[General]\nsorv.memoryThreshold=70\n" + aside + "=" + stored + "\n");
        }
    }
    // One check after the loop covers all runs, since nothing stops the child again once it has
    // been continued.
    EXPECT_TRUE(isStopped(child));
}

// Files written before hold Qt's marker for an empty list; they read as empty too.
TEST_F(PausePersistenceTest, StoredEmptyListsOfEveryFormAreRemovedWithoutAWord) {
    // Written as raw text, because storing an empty list through defaults gives just one of these
    // forms, the one with nothing after the equals sign.
    for (const char* stored : {"@Invalid()", ""}) {
        SCOPED_TRACE(stored);
        {
            QFile file(QString::fromStdString(iniPath()));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write((std::string("[General]\nsorv.pausedProcesses=") + stored + "\n").c_str());
        }
        platform::UserDefaults launch(iniPath());
        testing::internal::CaptureStderr();
        pausePersistence::resumeLeftoverPaused(launch, table, signalSender);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(launch.contains(pausePersistence::pausedProcessesKey));
        EXPECT_EQ(iniText().find("pausedProcesses"), std::string::npos) << iniText();
    }
}

} // namespace
} // namespace sorv
