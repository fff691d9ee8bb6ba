#include "platform/UserDefaults.h"
#include "common/CapturedStderr.h"
#include "common/FileSizeLimit.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {
namespace {

using test::CapturedStderr;
using test::FileSizeLimit;

// One pass of the event loop, where QSettings saves what changed and UserDefaults looks at the outcome.
void passOfTheEventLoop() {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}

class UserDefaultsFile : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(folder_.isValid()); }

    std::string path() const { return folder_.filePath("Sorv.ini").toStdString(); }
    std::string text() const { return text(path()); }
    static std::string text(const std::string& path) {
        QFile file(QString::fromStdString(path));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
    }
    void write(const std::string& contents) const { write(path(), contents); }
    static void write(const std::string& path, const std::string& contents) {
        QFile file(QString::fromStdString(path));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(file.write(contents.data(), static_cast<qint64>(contents.size())),
                  static_cast<qint64>(contents.size()));
    }
    // A file of its own for each case: QSettings keeps what it read of a path for every later object on it.
    std::string freshPath() { return folder_.filePath(QString("case-%1.ini").arg(cases_++)).toStdString(); }
    // What is on disk, read anew.
    std::string freshCopy(const std::string& path) {
        const std::string copy = freshPath();
        write(copy, text(path));
        return copy;
    }

    QTemporaryDir folder_;
    int cases_ = 0;
};

TEST_F(UserDefaultsFile, AnEmptyListIsWrittenAsAnEmptyValueAndReadBackEmpty) {
    {
        UserDefaults defaults(path());
        defaults.setStringList("sorv.pausedProcesses", {"12:34"});
        defaults.setStringList("sorv.pausedProcesses", {});
        defaults.sync();
    }
    EXPECT_EQ(text().find("@Invalid"), std::string::npos) << text();
    EXPECT_NE(text().find("sorv.pausedProcesses=\n"), std::string::npos) << text();

    const UserDefaults reread(path());
    EXPECT_TRUE(reread.contains("sorv.pausedProcesses"));
    EXPECT_TRUE(reread.stringList("sorv.pausedProcesses").empty());
}

TEST_F(UserDefaultsFile, ListsOfEntriesComeBackAsWritten) {
    const std::vector<std::vector<std::string>> cases = {
        {"12:34"},
        {"12:34", "56:78"},
        {"1:2", "3:4", "5:6"},
    };
    for (const auto& list : cases) {
        {
            UserDefaults defaults(path());
            defaults.setStringList("sorv.pausedProcesses", list);
            defaults.sync();
        }
        EXPECT_EQ(UserDefaults(path()).stringList("sorv.pausedProcesses"), list) << text();
    }
}

// Files written before still hold Qt's marker for an empty list, or nothing after the sign.
TEST_F(UserDefaultsFile, StoredEmptyListsOfEveryFormReadAsEmpty) {
    const char* const stored[] = {
        "[General]\nsorv.pausedProcesses=@Invalid()\n",
        "[General]\nsorv.pausedProcesses=\n",
        "[General]\nsorv.pausedProcesses=\"\"\n",
    };
    for (const char* contents : stored) {
        write(contents);
        const UserDefaults defaults(path());
        EXPECT_TRUE(defaults.stringList("sorv.pausedProcesses").empty()) << contents;
    }
}

// Values Qt stored under types of its own, as a hand or another program may have left them in the file:
// no reader takes them for a string or a list, and moved to another key they keep their line.
TEST_F(UserDefaultsFile, TypedValuesAreKeptAsStoredAndMovedWithTheirLine) {
    const char* const typed[] = {
        "@ByteArray(12:34)",
        "@ByteArray(\\x1\\x2xyz)",
        "@Rect(1 2 3 4)",
        "@Size(3 4)",
        "@Point(-1 2)",
        "@Variant(\\0\\0\\0\\n\\0\\0\\0\\0)",
        "@DateTime(\\0\\0\\0\\x10\\0\\0\\0\\0\\0\\0%\\x84\\xe3\\0\\xa8\\x88\\x88\\x1)",
        "@Unknown(x)",
        "\"@Rect(5 6 7 8)\"",
        "12:34, @Size(1 2)",
    };
    for (const std::string stored : typed) {
        SCOPED_TRACE(stored);
        const std::string file = freshPath();
        write(file, "[General]\nlimit=55\nsorv.pausedProcesses=" + stored + "\n");
        UserDefaults defaults(file);
        EXPECT_TRUE(defaults.contains("sorv.pausedProcesses"));
        EXPECT_TRUE(defaults.holdsTypedValue("sorv.pausedProcesses"));
        EXPECT_FALSE(defaults.holdsTypedValue("limit"));
        EXPECT_TRUE(defaults.stringList("sorv.pausedProcesses").empty());
        EXPECT_EQ(defaults.stringValue("sorv.pausedProcesses"), std::nullopt);
        EXPECT_EQ(defaults.doubleValue("sorv.pausedProcesses"), std::nullopt);

        defaults.moveValue("sorv.pausedProcesses", "sorv.pausedProcesses.damaged");
        defaults.sync();
        EXPECT_EQ(text(file), "[General]\nlimit=55\nsorv.pausedProcesses.damaged=" + stored + "\n");
    }
}

TEST_F(UserDefaultsFile, TwoObjectsOnOneFileSeeEachOthersValues) {
    UserDefaults first(path());
    UserDefaults second(path());
    first.setDouble("sorv.memoryThreshold", 65.5);
    second.setStringList("sorv.pausedProcesses", {"12:34", "56:78"});
    EXPECT_EQ(second.doubleValue("sorv.memoryThreshold"), 65.5);
    EXPECT_EQ(first.stringList("sorv.pausedProcesses"), (std::vector<std::string>{"12:34", "56:78"}));
    second.remove("sorv.memoryThreshold");
    EXPECT_FALSE(first.contains("sorv.memoryThreshold"));
    first.sync();
    EXPECT_EQ(text(), "[General]\nsorv.pausedProcesses=12:34, 56:78\n");
}

// A bar dragged writes its limit at every step: the file is written once, at the next pass of the event loop.
TEST_F(UserDefaultsFile, ChangesReachTheFileTogetherAtTheNextPassOfTheEventLoop) {
    write("[General]\nsorv.memoryThreshold=80\n");
    UserDefaults defaults(path());
    for (int step = 0; step <= 40; ++step) {
        defaults.setDouble("sorv.memoryThreshold", 80 - step * 0.5);
    }
    EXPECT_EQ(text(), "[General]\nsorv.memoryThreshold=80\n");
    passOfTheEventLoop();
    EXPECT_EQ(text(), "[General]\nsorv.memoryThreshold=60\n");
}

// A save that fails, whether its write fails (a full disk, here a file size limit) or the file cannot be
// opened at all (its folder's place taken by a file), leaves what was on disk byte for byte, and says so once
// for any number of failed saves, those of the event loop and sync() alike. Once the cause is gone the
// changes held meanwhile are saved, and a later failure is said again.
TEST_F(UserDefaultsFile, AFailedSaveLeavesTheFileAsItWasAndIsSaidOnce) {
    const std::string old = "[General]\nsorv.memoryThreshold=80\nsorv.popover.openCount=3\n";
    const struct {
        const char* name;
        const char* file;    // under the folder
        const char* blocker; // a file in the way of the settings' folder, or nothing
        const char* reason;
    } cases[] = {
        {"file size limit", "full/Sorv.ini", nullptr, "File too large"},
        {"folder is a file", "home/config/Sorv/Sorv.ini", "home/config", "Not a directory"},
        {"folder's folder is a file", "home2/config/Sorv/Sorv.ini", "home2/config/Sorv", "Not a directory"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder_.filePath(c.file).toStdString();
        const std::string blocker = c.blocker ? folder_.filePath(c.blocker).toStdString() : std::string();
        const std::string inTheWay = c.blocker ? blocker : file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(inTheWay)).path()));
        write(inTheWay, c.blocker ? "in the way\n" : old);
        const std::string before = text(inTheWay);
        UserDefaults defaults(file);
        const std::string big(5'000, 'x');
        CapturedStderr captured;
        {
            std::optional<FileSizeLimit> limit;
            if (!c.blocker) {
                limit.emplace(2048);
            }
            defaults.setString("sorv.big", big);
            defaults.sync();
            defaults.setDouble("sorv.memoryThreshold", 55);
            passOfTheEventLoop();
            defaults.setInteger("sorv.popover.openCount", 4);
            defaults.sync();
        }
        const std::string line =
            "sorv: " + file + " could not be saved (" + c.reason + "); it is left as it was\n";
        EXPECT_EQ(captured.text(), line);
        EXPECT_TRUE(text(inTheWay) == before) << "now " << text(inTheWay).substr(0, 200);
        const QFileInfo kept(QString::fromStdString(inTheWay));
        EXPECT_EQ(QDir(kept.path())
                      .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                      .join(' ')
                      .toStdString(),
                  kept.fileName().toStdString())
            << "nothing is left beside it";
        EXPECT_EQ(defaults.doubleValue("sorv.memoryThreshold"), 55) << "held while the file cannot be saved";

        if (c.blocker) {
            ASSERT_TRUE(QFile::remove(QString::fromStdString(blocker)));
        }
        CapturedStderr again;
        defaults.sync();
        EXPECT_EQ(UserDefaults(freshCopy(file)).integerValue("sorv.popover.openCount"), 4);
        EXPECT_EQ(UserDefaults(freshCopy(file)).stringValue("sorv.big"), big);
        {
            const FileSizeLimit limit(2048);
            defaults.setString("sorv.big", big + "y");
            defaults.sync();
        }
        EXPECT_EQ(again.text(),
                  "sorv: " + file + " could not be saved (File too large); it is left as it was\n")
            << "said again after a save succeeded";
    }
}

} // namespace
} // namespace sorv::platform
