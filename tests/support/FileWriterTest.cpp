#include "support/FileWriter.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace sorv;

namespace {

std::string readAll(const std::string& path) {
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string("<missing>");
}

void writeFixture(const std::string& path, const std::string& text) {
    QFile file(QString::fromStdString(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(text.data(), static_cast<qint64>(text.size())), static_cast<qint64>(text.size()));
}

QStringList entries(const QTemporaryDir& dir) {
    return QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name);
}

// A real write failure on any file system, without root: past the limit write() fails with EFBIG, once
// SIGXFSZ no longer ends the process. The limit and the signal's handling are put back afterwards.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{bytes, saved_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// What the code under test writes to stderr while the object lives; a pipe, which no file size limit cuts.
class CapturedStderr {
public:
    CapturedStderr() {
        std::fflush(stderr);
        saved_ = ::dup(STDERR_FILENO);
        if (::pipe(pipe_) == 0) {
            ::dup2(pipe_[1], STDERR_FILENO);
            ::close(pipe_[1]);
        }
    }
    ~CapturedStderr() {
        restore();
        ::close(pipe_[0]);
    }
    std::string text() {
        restore();
        std::string text;
        char buffer[4096];
        for (ssize_t n; (n = ::read(pipe_[0], buffer, sizeof buffer)) > 0;) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

private:
    void restore() {
        if (saved_ >= 0) {
            std::fflush(stderr);
            ::dup2(saved_, STDERR_FILENO);
            ::close(saved_);
            saved_ = -1;
        }
    }
    int pipe_[2] = {-1, -1};
    int saved_ = -1;
};

const std::string kOld(21'000, 'o');

} // namespace

TEST(FileWriter, ReplacesAFileWholeAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("history.json").toStdString();
    EXPECT_FALSE(fileWriter::replace(path, "first"));
    EXPECT_EQ(readAll(path), "first");

    writeFixture(path, kOld);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    EXPECT_FALSE(fileWriter::replace(path, "second"));
    EXPECT_EQ(readAll(path), "second");
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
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
        const FileSizeLimit limit(30);
        EXPECT_TRUE(fileWriter::append(path, std::string(40, 'x') + "\n"));
    }
    EXPECT_EQ(readAll(path), "line one\nline two\n");

    const std::string fresh = dir.filePath("new.log").toStdString();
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
        EXPECT_FALSE(fileWriter::save(path, std::string(5'000, 'n')));
    }
    EXPECT_TRUE(fileWriter::save(path, "saved"));
    {
        const FileSizeLimit limit(1);
        EXPECT_FALSE(fileWriter::save(path, std::string(5'000, 'n')));
    }
    const std::string line = "sorv: " + path + " could not be saved (File too large); it is left as it was\n";
    EXPECT_EQ(captured.text(), line + line);
    EXPECT_EQ(readAll(path), "saved");
}
