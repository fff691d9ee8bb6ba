/*
 * Checks which folder privateFolder picks as the environment and the folders' modes vary. A
 * runtime folder closed to others is taken; failing that, a folder named after the effective user
 * id under TMPDIR is used, and created if absent. Where that place is open to others or is a link,
 * there is no answer. Each case rebuilds the folders and variables before the call.
 */
#include "platform/PrivateFolder.h"

#include "common/ScopeExit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <vector>

namespace sorv::platform {
namespace {

TEST(PrivateFolder, IsTheRuntimeFolderOrAClosedFolderOfOursUnderTheTemporaryOne) {
    QTemporaryDir root;
    const QString runtime = root.path() + "/runtime";
    const QString temporary = root.path() + "/tmp";
    const QString fallback = temporary + "/sorv-" + QString::number(::geteuid());
    const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
    const QByteArray savedTemporary = qgetenv("TMPDIR");
    const test::ScopeExit restore([&] {
        qputenv("XDG_RUNTIME_DIR", savedRuntime);
        qputenv("TMPDIR", savedTemporary);
    });

    struct Case {
        const char* what;
        const char* runtimeEnv; // nullptr: unset
        int runtimeMode;        // 0: no such folder
        int fallbackMode;       // 0: absent beforehand; -1: a link to a closed folder of ours
        std::optional<QString> expected;
    };
    const std::vector<Case> cases{
        {"closed runtime folder", "runtime", 0700, 0, runtime},
        {"runtime folder open to others", "runtime", 0755, 0, fallback},
        {"runtime folder open to the group", "runtime", 0750, 0, fallback},
        {"no runtime folder set", nullptr, 0, 0, fallback},
        {"relative runtime folder", "relative", 0, 0, fallback},
        {"runtime folder missing", "runtime", 0, 0, fallback},
        {"closed fallback already there", nullptr, 0, 0700, fallback},
        {"fallback open to others", nullptr, 0, 0777, std::nullopt},
        {"fallback is a link", nullptr, 0, -1, std::nullopt},
    };
    for (const Case& c : cases) {
        // Folders made by one case must not reach the next: the mkdir calls below fail if the path
        // exists.
        QDir(runtime).removeRecursively();
        QDir(temporary).removeRecursively();
        QFile::remove(fallback);
        ASSERT_TRUE(QDir().mkpath(temporary));
        qputenv("TMPDIR", QFile::encodeName(temporary));
        if (c.runtimeEnv == nullptr) {
            qunsetenv("XDG_RUNTIME_DIR");
        } else {
            qputenv("XDG_RUNTIME_DIR",
                    QString(c.runtimeEnv) == "relative" ? QByteArray("runtime") : QFile::encodeName(runtime));
        }
        if (c.runtimeMode != 0) {
            ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
            // The umask can take bits from the mode given to mkdir, so 0777 might become 0755;
            // chmod sets it exactly.
            ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), c.runtimeMode), 0);
        }
        if (c.fallbackMode > 0) {
            ASSERT_EQ(::mkdir(QFile::encodeName(fallback).constData(), 0700), 0);
            ASSERT_EQ(::chmod(QFile::encodeName(fallback).constData(), c.fallbackMode), 0);
        } else if (c.fallbackMode < 0) {
            // The link's target would pass on its own, being ours and closed, so the refusal is
            // due to the link. With XDG_RUNTIME_DIR unset in this case, the target is not picked
            // directly either.
            ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0700), 0);
            ASSERT_TRUE(QFile::link(runtime, fallback));
        }

        EXPECT_EQ(privateFolder(), c.expected) << c.what;
        if (c.expected == fallback) {
            struct stat info {};
            // Unlike stat, lstat does not follow a link, so this looks at the fallback itself. The
            // mode must be 0700 whether the call created the folder or found it.
            ASSERT_EQ(::lstat(QFile::encodeName(fallback).constData(), &info), 0) << c.what;
            EXPECT_EQ(info.st_mode & 0777, 0700u) << c.what;
        }
    }
}

} // namespace
} // namespace sorv::platform
