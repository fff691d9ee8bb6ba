#include "app/TrayHost.h"

#include "common/PrivateBus.h"

#include <gtest/gtest.h>

#include <QDBusConnectionInterface>
#include <QSignalSpy>
#include <QTest>

namespace sorv {
namespace {

// A message bus of our own standing in for the session bus, on which a tray host comes and goes.
class TrayHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(bus_.start());
    }

    QDBusConnection connect(const char* name) { return bus_.connect(QString::fromLatin1(name)); }

    test::PrivateBus bus_;
};

TEST_F(TrayHostTest, ReportsEachArrivalAndDepartureOfAStatusNotifierHost) {
    QDBusConnection trayBus = connect("tray-test-host");
    ASSERT_TRUE(trayBus.isConnected());
    TrayHost host(connect("tray-test-sorv"), false);
    QSignalSpy changes(&host, &TrayHost::presenceChanged);
    EXPECT_FALSE(host.isPresent());

    const QString name = QString::fromLatin1(TrayHost::watcherName);
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(trayBus.registerService(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2 * round + 1; }));
        EXPECT_TRUE(changes.last().at(0).toBool());
        EXPECT_TRUE(host.isPresent());

        ASSERT_TRUE(trayBus.unregisterService(name));
        ASSERT_TRUE(QTest::qWaitFor([&] { return changes.size() == 2 * round + 2; }));
        EXPECT_FALSE(changes.last().at(0).toBool());
        EXPECT_FALSE(host.isPresent());
    }
}

// The state found at the start is no change: only later ones are reported.
TEST_F(TrayHostTest, AHostPresentAtTheStartIsNoChange) {
    QDBusConnection trayBus = connect("tray-test-host");
    ASSERT_TRUE(trayBus.registerService(QString::fromLatin1(TrayHost::watcherName)));
    TrayHost host(connect("tray-test-sorv"), false);
    QSignalSpy changes(&host, &TrayHost::presenceChanged);
    EXPECT_TRUE(host.isPresent());

    trayBus.unregisterService(QString::fromLatin1(TrayHost::watcherName));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !changes.isEmpty(); }));
    ASSERT_EQ(changes.size(), 1);
    EXPECT_FALSE(changes.first().at(0).toBool());
}

TEST(TrayHost, WithoutABusOrADisplayNoTrayIsThere) {
    TrayHost host(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                QStringLiteral("tray-test-none")),
                  false);
    EXPECT_FALSE(host.isPresent());
    QDBusConnection::disconnectFromBus(QStringLiteral("tray-test-none"));
}

} // namespace
} // namespace sorv
