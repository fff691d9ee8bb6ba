#include "app/LoginItemManager.h"

#include "platform/linux/XdgAutostart.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace sorv {
namespace {

using platform::LoginItemStatus;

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
    const Case cases[] = {
        {"not registered", nullptr, LoginItemStatus::enabled},
        {"enabled", "[Desktop Entry]\nType=Application\nName=Sorv\nExec=/opt/old/sorv\n",
         LoginItemStatus::enabled},
        {"turned off by the user", "[Desktop Entry]\nType=Application\nExec=/opt/old/sorv\nHidden=true\n",
         LoginItemStatus::requiresApproval},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir config;
        platform::XdgAutostart item(config.path().toStdString(), "/usr/bin/sorv");
        const QString path = QString::fromStdString(item.entryPath());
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

} // namespace
} // namespace sorv
