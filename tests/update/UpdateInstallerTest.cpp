/*
 * Replaces and probes copies of /bin/true in temporary folders. replaceExecutable returns an
 * optional error, so a false result means success. After a call the tests look at the contents,
 * the permissions and the folder listing, which includes hidden files so that a leftover temporary
 * file would show.
 */
#include "update/UpdateInstaller.h"

#include "common/FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace sorv {
namespace {

// A file that cannot be opened reads as empty, so absence is checked separately with
// QFile::exists.
QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

mode_t modeOf(const QString& path) {
    struct stat st {};
    ::stat(QFile::encodeName(path).constData(), &st);
    // The mask keeps the read, write and execute bits and drops the file type, so the result
    // compares directly with a chmod value.
    return st.st_mode & 0777;
}

TEST(UpdateInstaller, ReplacesTheFileWholeAndKeepsItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sorv");
    ASSERT_TRUE(QFile::copy("/bin/true", path));
    // 0750 gives others no access, so a new file made with common 0755 permissions would be
    // noticed.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0750), 0);

    const QByteArray script = "#!/bin/sh\nexit 7\n";
    EXPECT_FALSE(update_installer::replaceExecutable(path.toStdString(), script));

    EXPECT_EQ(contentsOf(path), script);
    EXPECT_EQ(modeOf(path), 0750u);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sorv"});
    QProcess run;
    // Exit code 7 proves that the new script runs; the old /bin/true would give 0.
    run.start(path, {});
    ASSERT_TRUE(run.waitForFinished(10'000));
    EXPECT_EQ(run.exitCode(), 7);
}

TEST(UpdateInstaller, AMissingExecutableIsNotCreated) {
    QTemporaryDir dir;
    const QString path = dir.filePath("gone");
    const auto error = update_installer::replaceExecutable(path.toStdString(), "x");
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<std::int64_t>(UpdateErrorCode::installFailed));
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

// A new program that cannot be written whole (a full disk, stood in for by a file size limit) leaves the
// old one in place, and the error says why.
TEST(UpdateInstaller, AWriteThatFailsLeavesTheExecutableAsItWas) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sorv");
    ASSERT_TRUE(QFile::copy("/bin/true", path));
    // Declared outside the block so that the error outlives the limit, which must be gone before
    // the checks.
    std::optional<UpdateError> error;
    {
        const test::FileSizeLimit limit(4);
        error = update_installer::replaceExecutable(path.toStdString(), "#!/bin/sh\nexit 7\n");
    }
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code, static_cast<std::int64_t>(UpdateErrorCode::installFailed));
    EXPECT_NE(error->localizedDescription.find("File too large"), std::string::npos)
        << error->localizedDescription;
    EXPECT_EQ(contentsOf(path), contentsOf("/bin/true"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"sorv"});
}

TEST(UpdateInstaller, CanReplaceOnlyAnExistingFile) {
    QTemporaryDir dir;
    const QString path = dir.filePath("sorv");
    ASSERT_TRUE(QFile::copy("/bin/true", path));
    EXPECT_TRUE(update_installer::canReplace(path.toStdString()));
    EXPECT_FALSE(update_installer::canReplace(dir.filePath("missing").toStdString()));
    // The folder exists and is writable, but it is not a file.
    EXPECT_FALSE(update_installer::canReplace(dir.path().toStdString()));
    EXPECT_FALSE(update_installer::canReplace(""));
}

// Root may write any file, so only another user shows what a read-only executable does.
TEST(UpdateInstaller, AReadOnlyExecutableIsNotReplaceable) {
    if (::geteuid() == 0) {
        GTEST_SKIP() << "root may write a read-only file";
    }
    QTemporaryDir dir;
    const QString path = dir.filePath("sorv");
    ASSERT_TRUE(QFile::copy("/bin/true", path));
    // The folder stays writable, so renaming a new file over this one would succeed. The refusal
    // has to come from looking at the file's own permissions.
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0555), 0);
    EXPECT_FALSE(update_installer::canReplace(path.toStdString()));
    EXPECT_TRUE(update_installer::replaceExecutable(path.toStdString(), "x"));
    EXPECT_EQ(contentsOf(path), contentsOf("/bin/true"));
}

} // namespace
} // namespace sorv
