/*
 * Checks which source machineSerialNumber answers from, with a temporary folder as the root of the
 * file system. The product serial comes first, the machine id follows where that is absent or
 * blank, and without either there is no answer.
 */
#include "platform/linux/MachineSerial.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace sorv::platform {
namespace {

void write(const QString& path, const QByteArray& text) {
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // A failure here leaves just this helper; the calling test records it and goes on.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text);
}

TEST(MachineSerial, ProductSerialFirstThenMachineId) {
    struct Case {
        const char* name;
        const char* productSerial; // nullptr: no file
        const char* machineId;
        // Expected without the line end that the files carry.
        std::optional<std::string> serial;
    };
    const Case cases[] = {
        {"product serial", "C02XK1ZZJG5H\n", "0123456789abcdef0123456789abcdef\n", "C02XK1ZZJG5H"},
        {"no product serial", nullptr, "0123456789abcdef0123456789abcdef\n",
         "0123456789abcdef0123456789abcdef"},
        {"empty product serial", " \n", "0123456789abcdef0123456789abcdef",
         "0123456789abcdef0123456789abcdef"},
        {"neither", nullptr, nullptr, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new root for each case, so an absent file is really absent.
        QTemporaryDir root;
        if (c.productSerial != nullptr) {
            write(root.path() + "/sys/class/dmi/id/product_serial", c.productSerial);
        }
        if (c.machineId != nullptr) {
            write(root.path() + "/etc/machine-id", c.machineId);
        }
        EXPECT_EQ(machineSerialNumber(root.path().toStdString() + "/"), c.serial);
    }
}

} // namespace
} // namespace sorv::platform
