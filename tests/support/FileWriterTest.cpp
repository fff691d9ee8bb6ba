/*
 * Checks replacing, appending to and saving files against real files in a temporary directory that
 * each test makes for itself. A lowered file size limit, held for one block, makes a write fail,
 * and the test then reads the file back to see what survived. replace and append hand back a
 * Failure that is false on success and otherwise holds the system's error text, so EXPECT_FALSE on
 * them means that the write worked. save has the opposite sense: it returns true on success and
 * reports trouble on stderr.
 */
#include "support/FileWriter.h"

#include "common/CapturedStderr.h"
#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorv;
using sorv::test::CapturedStderr;
using sorv::test::FileSizeLimit;

namespace {

// The marker keeps a file that cannot be opened apart from an empty one, which the check for an
// empty text relies on.
std::string readAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

// Fatal assertions need a function returning void, and they leave only this helper: the calling
// test goes on after a failure here.
void writeFixture(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
}

// Hidden and system entries are listed too, so a leftover temporary file with a dot name would
// show up.
QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// Longer than the texts that replace it in most cases, so a leftover tail of the old content would
// be seen.
const std::string kOld(21'000, 'o');

} // namespace

TEST(FileWriter, ReplacesAFileWholeAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("history.json").toStdString();
    EXPECT_FALSE(fileWriter::replace(path, "first"));
    EXPECT_EQ(readAll(path), "first");

    writeFixture(path, kOld);
    // 0640 is neither the 0600 of a private temporary file nor the 0644 of a usual umask, so
    // finding it afterwards shows that the mode was carried over.
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_FALSE(fileWriter::replace(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    // The mask drops the file type bits that st_mode also holds.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
    EXPECT_EQ(entries(dir), QStringList{"history.json"}) << "no temporary file is left behind";

    EXPECT_FALSE(fileWriter::replace(path, ""));
    EXPECT_EQ(readAll(path), "") << "an empty text is a file of its own, not a failure";
}

TEST(FileWriter, ReplacesTheFileALinkNamesAndKeepsTheLink) {
    QTemporaryDir dir;
    const std::string target = dir.filePath("real.ini").toStdString();
    const std::string link = dir.filePath("link.ini").toStdString();
    writeFixture(target, "old");
    ASSERT_EQ(::symlink(target.c_str(), link.c_str()), 0);

    EXPECT_FALSE(fileWriter::replace(link, "new"));
    EXPECT_EQ(readAll(target), "new");
    struct stat info {};
    // lstat looks at the link itself, where stat would follow it and report the target.
    ASSERT_EQ(::lstat(link.c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode));
}

// The file size limit stands for a full disk: the new text fails to reach the disk at its first byte past
// the limit, whether that is the first write (a small file, the one a buffered writer only learns of when
// it closes) or a later one (a large file, cut part way).
TEST(FileWriter, AWriteThatFailsLeavesTheOldFileByteForByte) {
    const struct {
        const char* name;
        rlim_t limit;
        std::size_t newSize;
    } cases[] = {
        {"small file, nothing fits", 1, 5'000},
        {"small file past the limit", 100, 5'000},
        {"large file cut part way", 64 * 1024, 200'000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        const std::string path = dir.filePath("cpu-history.json").toStdString();
        writeFixture(path, kOld);

        fileWriter::Failure failure;
        {
            // The limit must end with this block: the next case writes a fixture of 21'000 bytes,
            // far past a limit of 1 or 100.
            const FileSizeLimit limit(c.limit);
            failure = fileWriter::replace(path, std::string(c.newSize, 'n'));
        }
        ASSERT_TRUE(failure);
        EXPECT_EQ(*failure, "File too large");
        EXPECT_EQ(readAll(path), kOld);
        EXPECT_EQ(entries(dir), QStringList{"cpu-history.json"});
    }
}

TEST(FileWriter, AFailedAppendCutsTheFileBackToItsOldLength) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("growth-flags.log").toStdString();
    writeFixture(path, "line one\n");

    EXPECT_FALSE(fileWriter::append(path, "line two\n"));
    EXPECT_EQ(readAll(path), "line one\nline two\n");
    {
        // The file holds 18 bytes and the append adds 41, so 12 bytes fit below the limit of 30
        // before the write fails. Those are what has to be cut off again.
        const FileSizeLimit limit(30);
        EXPECT_TRUE(fileWriter::append(path, std::string(40, 'x') + "\n"));
    }
    EXPECT_EQ(readAll(path), "line one\nline two\n");

    const std::string fresh = dir.filePath("new.log").toStdString();
    // Appending creates a file that does not exist yet.
    EXPECT_FALSE(fileWriter::append(fresh, "first\n"));
    EXPECT_EQ(readAll(fresh), "first\n");
}

TEST(FileWriter, AFolderThatIsMissingIsAFailure) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("gone/paused.pids").toStdString();
    const fileWriter::Failure replaced = fileWriter::replace(path, "1");
    ASSERT_TRUE(replaced);
    EXPECT_EQ(*replaced, "No such file or directory");
    EXPECT_TRUE(fileWriter::append(path, "1"));
    // An empty path is reported as a failure as well.
    EXPECT_TRUE(fileWriter::replace("", "1"));
}

TEST(FileWriter, AFailedSaveIsSaidOnceNamingTheFileUntilItSucceedsAgain) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("cpu-history.json").toStdString();
    writeFixture(path, kOld);
    CapturedStderr captured;
    {
        const FileSizeLimit limit(100);
        EXPECT_FALSE(fileWriter::save(path, std::string(5'000, 'n')));
        // The second failure in a row returns false again but adds no line to stderr.
        EXPECT_FALSE(fileWriter::save(path, std::string(5'000, 'n')));
    }
    // A success ends the silence, so the next failure is reported anew.
    EXPECT_TRUE(fileWriter::save(path, "saved"));
    {
        const FileSizeLimit limit(1);
        EXPECT_FALSE(fileWriter::save(path, std::string(5'000, 'n')));
    }
    const std::string line = "sorv: " + path + " could not be saved (File too large); it is left as it was\n";
    // Three saves failed but two lines are expected: one for the pair before the success and one
    // for the failure after it.
    EXPECT_EQ(captured.text(), line + line);
    EXPECT_EQ(readAll(path), "saved");
}
