/*
 * Runs the start-at-login step against real desktop entry files in a temporary config folder and
 * compares each file before and after. The first test covers when an entry is created, the second
 * when an existing one is rewritten. Together they fix the rule: a missing entry is written, an
 * enabled entry of this program whose path no longer exists gets a new Exec line, and the other
 * listed entries stay byte for byte as they were.
 */
#include "app/LoginItemManager.h"

#include "platform/linux/XdgAutostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace sorv {
namespace {

using platform::LoginItemStatus;

// A file that cannot be opened reads as empty, so a missing entry fails the content checks instead
// of ending the test.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(LoginItemManager, RegistersOnlyWhenNotRegistered) {
    struct Case {
        const char* name;
        const char* existing; // nullptr: no entry
        LoginItemStatus after;
    };
    // The enabled entry runs /bin/sh, which exists, so nothing calls for a repair. The hidden one
    // stays although its path differs from the running program's, since Hidden=true records the
    // user's choice.
    const Case cases[] = {
        {"not registered", nullptr, LoginItemStatus::enabled},
        {"enabled", "[Desktop Entry]\nType=Application\nName=Sorv\nExec=/bin/sh\n", LoginItemStatus::enabled},
        {"turned off by the user", "[Desktop Entry]\nType=Application\nExec=/opt/old/sorv\nHidden=true\n",
         LoginItemStatus::requiresApproval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        platform::XdgAutostart item(config.path().toStdString(), "/usr/bin/sorv");
        const QString path = QString::fromStdString(item.entryPath());
        // Without an existing entry the test does not make the autostart folder either, so
        // enabling has to work from an empty config folder.
        if (c.existing != nullptr) {
            QDir().mkpath(config.path() + "/autostart");
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.existing);
        }
        LoginItemManager::enableIfNeeded(item);
        EXPECT_EQ(item.status(), c.after);
        if (c.existing != nullptr) {
            EXPECT_EQ(readAll(path), QByteArray(c.existing)); // left alone
        } else {
            EXPECT_TRUE(readAll(path).contains("Exec=\"/usr/bin/sorv\""));
        }
    }
}

// The program moved or its folder was deleted: an enabled entry of ours follows the running program.
TEST(LoginItemManager, RepairsAnEnabledEntryWhoseProgramIsGone) {
    struct Case {
        const char* name;
        const char* entry; // GONE, SPACED: paths that do not exist; HERE: a file that does
        bool repaired;
    };
    // The cases left alone each miss one condition for a repair: the program exists, the entry is
    // off, the name is another's, arguments follow the path, or the command is a bare name to be
    // looked up on the PATH.
    const Case cases[] = {
        {"moved", "[Desktop Entry]\n# mine\nType=Application\nName=Sorv\nComment=kept\nExec=GONE\n", true},
        {"folder with a space deleted", "[Desktop Entry]\nType=Application\nName=Sorv\nExec=\"SPACED\"\n",
         true},
        {"folder deleted, quoted path", "[Desktop Entry]\nType=Application\nName=Sorv\nExec=\"GONE\"\n",
         true},
        {"explicitly enabled", "[Desktop Entry]\nName=Sorv\nExec=GONE\nX-GNOME-Autostart-enabled=true\n",
         true},
        {"program still there", "[Desktop Entry]\nType=Application\nName=Sorv\nExec=HERE\n", false},
        {"turned off (hidden)", "[Desktop Entry]\nName=Sorv\nExec=GONE\nHidden=true\n", false},
        {"turned off (GNOME)", "[Desktop Entry]\nName=Sorv\nExec=GONE\nX-GNOME-Autostart-enabled=false\n",
         false},
        {"foreign name", "[Desktop Entry]\nName=Other\nExec=GONE\n", false},
        {"foreign command line", "[Desktop Entry]\nName=Sorv\nExec=GONE --minimized\n", false},
        {"found on the PATH", "[Desktop Entry]\nName=Sorv\nExec=sorv-not-installed\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        const QString here = config.filePath("here/sorv");
        QDir().mkpath(config.filePath("here"));
        QFile program(here);
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.close();
        const QString gone = config.filePath("deleted/sorv");
        platform::XdgAutostart item(config.path().toStdString(), "/usr/bin/sorv");
        const QString path = QString::fromStdString(item.entryPath());
        QDir().mkpath(config.path() + "/autostart");
        // The placeholders become paths inside this case's own folder, so whether they exist does
        // not depend on what the machine has installed.
        const QByteArray text = QByteArray(c.entry)
                                    .replace("GONE", gone.toUtf8())
                                    .replace("SPACED", config.filePath("old apps/sorv").toUtf8())
                                    .replace("HERE", here.toUtf8());
        {
            // The scope closes the file and so flushes it; otherwise the item could read an entry
            // that is still empty.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(text);
        }

        const auto before = item.status();
        LoginItemManager::enableIfNeeded(item);
        EXPECT_EQ(item.status(), before);
        const QByteArray after = readAll(path);
        if (!c.repaired) {
            EXPECT_EQ(after, text);
            continue;
        }
        EXPECT_TRUE(after.contains("Exec=\"/usr/bin/sorv\"\n")) << after.toStdString();
        EXPECT_FALSE(after.contains(gone.toUtf8()));
        // Everything else of the entry stays.
        for (const QByteArray& line : text.split('\n')) {
            // Only the Exec line may differ. The moved case carries a comment line and a Comment
            // key to show that such lines survive the rewrite.
            if (!line.startsWith("Exec=")) {
                EXPECT_TRUE(after.contains(line)) << line.toStdString();
            }
        }
    }
}

} // namespace
} // namespace sorv
