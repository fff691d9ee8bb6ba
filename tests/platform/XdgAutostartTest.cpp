/*
 * Checks the login item that is kept as the desktop entry autostart/sorv.desktop under a
 * configuration folder. Temporary folders take the place of the user's, and entries get there
 * either as text written by a test or through registerApplication. The outcome is read back
 * through status(), or from the file itself, partly with GLib's key file and shell parsers.
 */
#include "platform/linux/XdgAutostart.h"

#include "common/FileSizeLimit.h"

#include <glib.h>

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace sorv::platform {
namespace {

// Creates the folder first, since opening a file does not, and replaces an entry already there.
// The ASSERT leaves only this helper, so the calling test goes on after a failure.
void writeEntry(const QString& configHome, const QByteArray& text) {
    QDir().mkpath(configHome + "/autostart");
    QFile file(configHome + "/autostart/sorv.desktop");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(XdgAutostart, StatusFromTheEntry) {
    struct Case {
        const char* name;
        const char* entry; // nullptr: none
        LoginItemStatus status;
    };
    // No file means not registered, while a file that is there but switched off by either key
    // needs approval. Keys that are missing count as switched on, and a file without the Desktop
    // Entry group is notFound.
    const Case cases[] = {
        {"absent", nullptr, LoginItemStatus::notRegistered},
        {"present", "[Desktop Entry]\nType=Application\nExec=sorv\n", LoginItemStatus::enabled},
        {"enabled explicitly", "[Desktop Entry]\nExec=sorv\nX-GNOME-Autostart-enabled=true\nHidden=false\n",
         LoginItemStatus::enabled},
        {"hidden", "[Desktop Entry]\nExec=sorv\nHidden=true\n", LoginItemStatus::requiresApproval},
        {"disabled", "[Desktop Entry]\nExec=sorv\nX-GNOME-Autostart-enabled=false\n",
         LoginItemStatus::requiresApproval},
        {"not a desktop entry", "just some text\n", LoginItemStatus::notFound},
        {"another group only", "[Something]\nExec=sorv\n", LoginItemStatus::notFound},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        if (c.entry != nullptr) {
            writeEntry(config.path(), c.entry);
        }
        EXPECT_EQ(XdgAutostart(config.path().toStdString(), "/usr/bin/sorv").status(), c.status);
    }
    // With an empty configuration folder there is no place for an entry, which is told apart from
    // an entry that is merely absent.
    EXPECT_EQ(XdgAutostart("", "/usr/bin/sorv").status(), LoginItemStatus::notFound);
}

// What a desktop reads back from the Exec line is the executable's path, whatever it holds.
TEST(XdgAutostart, RegisteredExecLineNamesTheExecutable) {
    const char* paths[] = {
        "/usr/bin/sorv",
        "/home/ada/My Apps/sorv",
        "/opt/we\"ird/$HOME/`x`/back\\slash/sorv",
        "/home/ada/it's/sorv",
    };
    for (const char* path : paths) {
        SCOPED_TRACE(path);
        QTemporaryDir config;
        XdgAutostart item(config.path().toStdString(), path);
        ASSERT_TRUE(item.registerApplication());
        EXPECT_EQ(item.status(), LoginItemStatus::enabled);

        GKeyFile* file = g_key_file_new();
        ASSERT_TRUE(g_key_file_load_from_file(file, item.entryPath().c_str(), G_KEY_FILE_NONE, nullptr));
        // The line is undone in two layers: this call removes the key file's escapes, and the
        // shell parser below removes the quoting. The path must survive both.
        gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", nullptr);
        ASSERT_NE(exec, nullptr);
        gint argc = 0;
        gchar** argv = nullptr;
        ASSERT_TRUE(g_shell_parse_argv(exec, &argc, &argv, nullptr));
        // An unquoted space, as in "My Apps", would split the path into two arguments.
        ASSERT_EQ(argc, 1);
        EXPECT_STREQ(argv[0], path);
        g_strfreev(argv);
        g_free(exec);
        g_key_file_free(file);
    }
}

TEST(XdgAutostart, ExecArgument) {
    // A percent sign starts a field code in an Exec line, so a literal one is doubled.
    EXPECT_EQ(XdgAutostart::execArgument("/opt/100%/sorv"), "\"/opt/100%%/sorv\"");
    // A line break cannot stand in an entry's single line, so the path is refused; an empty path
    // is refused as well.
    EXPECT_EQ(XdgAutostart::execArgument("/opt/line\nbreak/sorv"), std::nullopt);
    EXPECT_EQ(XdgAutostart::execArgument(""), std::nullopt);
    QTemporaryDir config;
    XdgAutostart nameless(config.path().toStdString(), "");
    EXPECT_FALSE(nameless.registerApplication());
    // The refused registration must leave no entry behind.
    EXPECT_EQ(nameless.status(), LoginItemStatus::notRegistered);
}

// The entry of ours names a program that is gone, so the repair writes the running one into it; while the
// file cannot be written (a full disk, stood in for by a file size limit) the entry stays as it was.
TEST(XdgAutostart, RepairThatCannotBeWrittenLeavesTheEntryAsItWas) {
    QTemporaryDir config;
    const QByteArray entry = "[Desktop Entry]\n# the user's own note\nType=Application\nName=Sorv\n"
                             "Exec=/opt/gone/sorv\nX-GNOME-Autostart-enabled=true\n";
    writeEntry(config.path(), entry);
    XdgAutostart item(config.path().toStdString(), "/usr/local/bin/sorv");
    {
        // The limit is shorter than the entry's first line, so a write over the old file would
        // leave it cut off. It ends with this block, before the second attempt.
        const test::FileSizeLimit limit(10);
        EXPECT_FALSE(item.repairExecutable());
    }
    QFile file(QString::fromStdString(item.entryPath()));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), entry);
    file.close();

    // The same item is used again, so a failed attempt must not keep a later one from succeeding.
    ASSERT_TRUE(item.repairExecutable());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray repaired = file.readAll();
    EXPECT_TRUE(repaired.contains("Exec=\"/usr/local/bin/sorv\"\n")) << repaired.constData();
    // A comment that survives shows that the rest of the user's file is carried over, not written
    // afresh from a template.
    EXPECT_TRUE(repaired.contains("# the user's own note")) << repaired.constData();
}

} // namespace
} // namespace sorv::platform
