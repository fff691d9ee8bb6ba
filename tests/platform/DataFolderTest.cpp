/*
 * Checks where dataFolder() puts Sorv's files when parts of the environment are unset, empty or
 * unusable. Each case clears the folders of the one before, sets four environment variables, calls
 * the function and writes a file into the folder it names. The cases show the order of choice: the
 * data home, or the home folder without one, then a private runtime folder, then a folder of the
 * user's own under the temporary one.
 */
#include "platform/DataFolder.h"

#include "support/FileWriter.h"

#include "common/EnvironmentOverride.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <string>
#include <vector>

namespace sorv::platform {
namespace {

// Wherever the environment points, Sorv gets a folder it can write its files to, and never an empty path
// (which would put "paused.pids" nowhere and leave paused processes without the watchdog's list).
TEST(DataFolder, IsAFolderSorvCanWriteToInEveryEnvironment) {
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString home = root.path() + "/home";
    const QString dataHome = root.path() + "/data";
    const QString notAFolder = root.path() + "/file";
    const QString runtime = root.path() + "/runtime";
    const QString temporary = root.path() + "/tmp";
    const QString ownTemporary = temporary + "/sorv-" + QString::number(::geteuid());
    {
        // A plain file in place of a folder makes creating anything below it fail, even for root,
        // whom folder permissions would not stop.
        QFile file(notAFolder);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }

    struct Case {
        const char* what;
        std::optional<QString> home;     // nothing: unset
        std::optional<QString> dataHome; // nothing: unset
        int runtimeMode;                 // 0: XDG_RUNTIME_DIR unset
        QString expected;
    };
    const std::vector<Case> cases{
        {"HOME set", home, std::nullopt, 0700, home + "/.local/share/Sorv"},
        {"XDG_DATA_HOME set", home, dataHome, 0700, dataHome + "/Sorv"},
        {"relative XDG_DATA_HOME, taken for none", home, QString("data"), 0, home + "/.local/share/Sorv"},
        {"HOME unset, a private runtime folder", std::nullopt, std::nullopt, 0700, runtime + "/Sorv"},
        {"HOME empty, a private runtime folder", QString(), std::nullopt, 0700, runtime + "/Sorv"},
        {"HOME unset, no runtime folder", std::nullopt, std::nullopt, 0, ownTemporary + "/Sorv"},
        {"HOME unset, a runtime folder open to others", std::nullopt, std::nullopt, 0755,
         ownTemporary + "/Sorv"},
        {"HOME where no folder can be made", notAFolder, std::nullopt, 0700, runtime + "/Sorv"},
        {"XDG_DATA_HOME where no folder can be made", home, notAFolder, 0, ownTemporary + "/Sorv"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A folder left by an earlier case could hide that the function fails to create it, so
        // each case starts without them. Only the temporary folder is made again, as it is the
        // shared parent that must exist.
        QDir(home).removeRecursively();
        QDir(dataHome).removeRecursively();
        QDir(runtime).removeRecursively();
        QDir(temporary).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(temporary));
        test::EnvironmentOverride environment;
        environment.set("HOME", c.home);
        environment.set("XDG_DATA_HOME", c.dataHome);
        environment.set("TMPDIR", temporary);
        environment.set("XDG_RUNTIME_DIR",
                        c.runtimeMode != 0 ? std::optional<QString>(runtime) : std::nullopt);
        if (c.runtimeMode != 0) {
            ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
            // The mode given to mkdir is narrowed by the umask, so chmod sets the exact one: 0700
            // is accepted as private, 0755 must be passed over.
            ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), c.runtimeMode), 0);
        }

        const std::string folder = dataFolder();
        EXPECT_EQ(QString::fromStdString(folder), c.expected);
        ASSERT_FALSE(folder.empty());
        // The right path alone is not enough: the write shows that files can be saved there.
        EXPECT_TRUE(fileWriter::save(folder + "/paused.pids", "42"));
        if (c.expected.startsWith(ownTemporary)) {
            struct stat info {};
            // lstat does not follow a link, so the mode is that of the entry itself; the mask with
            // 0777 leaves out the file type.
            ASSERT_EQ(::lstat(QFile::encodeName(ownTemporary).constData(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u) << "closed to others in the shared temporary folder";
        }
    }
}

} // namespace
} // namespace sorv::platform
