/*
 * Runs DBusPowerState against a fake power-profiles daemon on a private message bus. FakeDaemon
 * registers one FakeProfiles object for each bus name it owns; the state under test learns the
 * profile from that object's Get reply and hears of later changes through the PropertiesChanged
 * signal. Signals arrive through the event loop, so the tests wait with qWaitFor after a change,
 * and some wait a little longer before the final count to catch a surplus report. Of the profiles
 * used here, "power-saver" is the one that means low power.
 */
#include "platform/linux/DBusPowerState.h"

#include "common/PrivateBus.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QMutex>
#include <QTest>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

using sorv::platform::DBusPowerState;

namespace {

const QString oldName = QStringLiteral("net.hadess.PowerProfiles");
const QString oldPath = QStringLiteral("/net/hadess/PowerProfiles");
const QString newName = QStringLiteral("org.freedesktop.UPower.PowerProfiles");
const QString newPath = QStringLiteral("/org/freedesktop/UPower/PowerProfiles");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// The profile property of the power-profiles daemon, which this machine does not run. It answers on its
// own thread, so that the main thread may wait for it.
class FakeProfiles final : public QDBusVirtualObject {
public:
    FakeProfiles(QString interface, QString profile)
        : interface_(std::move(interface)), profile_(std::move(profile)) {}

    // Empty, so a client learns nothing from introspection and has to ask for the property
    // directly.
    QString introspect(const QString&) const override { return {}; }

    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
        const QVariantList args = message.arguments();
        // Get carries two arguments, the interface and the property. The interface must be the one
        // this object was made for, so asking under the other name's interface gets an error and
        // not a profile.
        if (message.interface() == propertiesInterface && message.member() == QLatin1String("Get") &&
            args.size() == 2 && args[0].toString() == interface_ &&
            args[1].toString() == QLatin1String("ActiveProfile")) {
            // The standard Get reply holds a variant, so the string is wrapped in QDBusVariant;
            // without it the reply would carry a bare string and have another signature.
            connection.send(message.createReply(QVariant::fromValue(QDBusVariant(profile()))));
        } else {
            connection.send(
                message.createErrorReply(QDBusError::UnknownProperty, QStringLiteral("no such property")));
        }
        // The message counts as handled in both cases, since an error reply has been sent too.
        // Returning false would make Qt send an error reply of its own.
        return true;
    }

    QString profile() const {
        // The main thread sets the profile while the daemon's thread may be answering a Get, so
        // both sides take the lock, and the reader leaves with its own copy.
        const QMutexLocker lock(&mutex_);
        return profile_;
    }
    void setProfile(const QString& profile) {
        const QMutexLocker lock(&mutex_);
        profile_ = profile;
    }

private:
    const QString interface_;
    mutable QMutex mutex_;
    QString profile_;
};

// A daemon on its own connection, owning one or both names.
class FakeDaemon {
public:
    FakeDaemon(const QString& address, const QString& connectionName, const QString& profile, bool oldNames,
               bool newNames)
        : bus_(QDBusConnection::connectToBus(address, connectionName)) {
        // The thread runs before any name appears on the bus, since a client may ask for the
        // profile as soon as it sees the name.
        thread_.start();
        if (oldNames) {
            add(oldName, oldPath, profile);
        }
        if (newNames) {
            add(newName, newPath, profile);
        }
    }
    ~FakeDaemon() {
        // Objects and names go first, so clients see the daemon leave. The thread is stopped
        // before the members are destroyed, so the fakes, which live on it, are deleted when it
        // can no longer be running one of their handlers.
        for (const auto& object : objects_) {
            bus_.unregisterObject(object.path);
            bus_.unregisterService(object.name);
        }
        QDBusConnection::disconnectFromBus(bus_.name());
        thread_.quit();
        thread_.wait();
    }

    // Sets the profile and announces it the way the daemon does, under each name it owns.
    void setProfile(const QString& profile) {
        for (const auto& object : objects_) {
            // The stored value changes before the signal goes out, so a client that answers the
            // signal with a Get reads the new profile and not the old one.
            object.fake->setProfile(profile);
            QDBusMessage changed = QDBusMessage::createSignal(object.path, propertiesInterface,
                                                              QStringLiteral("PropertiesChanged"));
            // The three standard arguments of the signal are the interface, the changed properties
            // with their values, and the names of properties that are invalid without a new value.
            // The daemon's interface has the same name as its bus name, so one string serves for
            // both.
            changed << object.name << QVariantMap{{QStringLiteral("ActiveProfile"), profile}}
                    << QStringList{};
            bus_.send(changed);
        }
    }

private:
    struct Object {
        QString name;
        QString path;
        std::unique_ptr<FakeProfiles> fake;
    };

    void add(const QString& name, const QString& path, const QString& profile) {
        auto fake = std::make_unique<FakeProfiles>(name, profile);
        // Has to happen before the object is registered, so that no call is handled on the main
        // thread, which may be blocked waiting for that very reply.
        fake->moveToThread(&thread_);
        EXPECT_TRUE(bus_.registerVirtualObject(path, fake.get()));
        EXPECT_TRUE(bus_.registerService(name));
        objects_.push_back({name, path, std::move(fake)});
    }

    QDBusConnection bus_;
    QThread thread_;
    std::vector<Object> objects_;
};

// A message bus of our own, standing in for the system bus.
class DBusPowerStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so no test goes on without a
        // bus.
        if (!sorv::test::PrivateBus::isInstalled()) {
            GTEST_SKIP() << "dbus-daemon is not installed";
        }
        ASSERT_TRUE(bus_.start());
    }

    QDBusConnection client() { return bus_.connect(QStringLiteral("power-client-%1").arg(++clients_)); }
    std::unique_ptr<FakeDaemon> startDaemon(const QString& profile, bool oldNames = true,
                                            bool newNames = false) {
        // Qt looks connections up by name and returns the existing one for a name in use, so the
        // counter is what gives each daemon a connection of its own.
        return std::make_unique<FakeDaemon>(bus_.address(), QStringLiteral("fake-daemon-%1").arg(++daemons_),
                                            profile, oldNames, newNames);
    }

    sorv::test::PrivateBus bus_;
    int clients_ = 0;
    int daemons_ = 0;
};

} // namespace

TEST(DBusPowerStateWithoutBus, IsNeverInLowPowerMode) {
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"), QStringLiteral("no-bus"));
    DBusPowerState state(nowhere, nullptr);
    int changes = 0;
    const auto subscription = state.onChange([&] { ++changes; });
    // Gives anything queued by the constructor a chance to run, so a late report would show up in
    // the count.
    QCoreApplication::processEvents();
    EXPECT_FALSE(state.isLowPowerMode());
    EXPECT_EQ(changes, 0);
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

// Whatever this machine's system bus offers, making the probe neither blocks nor fails.
TEST(DBusPowerStateWithoutBus, TheSystemBusProbeStartsQuietly) {
    DBusPowerState state;
    const bool lowPower = state.isLowPowerMode();
    QCoreApplication::processEvents();
    EXPECT_EQ(state.isLowPowerMode(), lowPower);
}

TEST_F(DBusPowerStateTest, WithoutTheDaemonIsNeverInLowPowerMode) {
    DBusPowerState state(client(), nullptr);
    EXPECT_FALSE(state.isLowPowerMode());
}

// The daemon under its older bus name alone, or under its newer one alone.
class DBusPowerStateNameTest : public DBusPowerStateTest, public ::testing::WithParamInterface<bool> {};

TEST_P(DBusPowerStateNameTest, FollowsTheActiveProfile) {
    const bool newer = GetParam();
    // Exactly one of the two names is registered, so a state that knows only the other would find
    // no daemon.
    const auto daemon = startDaemon(QStringLiteral("power-saver"), !newer, newer);
    DBusPowerState state(client(), nullptr);
    // The daemon was there first and no events are processed in between, so the profile must be
    // known by the time the constructor is done.
    EXPECT_TRUE(state.isLowPowerMode());

    int changes = 0;
    const auto subscription = state.onChange([&] { ++changes; });
    daemon->setProfile(QStringLiteral("balanced"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_FALSE(state.isLowPowerMode());

    daemon->setProfile(QStringLiteral("performance")); // still not low power: no change to report
    // From "balanced" to "performance" low power stays false, and here it turns true. The count
    // therefore goes from 1 to 2; reporting each profile change would make it 3.
    daemon->setProfile(QStringLiteral("power-saver"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
    EXPECT_TRUE(state.isLowPowerMode());
    QTest::qWait(100);
    EXPECT_EQ(changes, 2);
}

INSTANTIATE_TEST_SUITE_P(BusName, DBusPowerStateNameTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Newer" : "Older"; });

TEST_F(DBusPowerStateTest, ADaemonUnderBothNamesReportsEachChangeOnce) {
    const auto daemon = startDaemon(QStringLiteral("balanced"), true, true);
    DBusPowerState state(client(), nullptr);
    std::vector<bool> seen;
    const auto subscription = state.onChange([&] { seen.push_back(state.isLowPowerMode()); });
    // Sends two signals, one under each name. The second brings nothing new, so the two changes in
    // this test make four signals but just two entries in the list.
    daemon->setProfile(QStringLiteral("power-saver"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !seen.empty(); }, 10000));
    daemon->setProfile(QStringLiteral("balanced"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return seen.size() >= 2; }, 10000));
    QTest::qWait(100);
    EXPECT_EQ(seen, (std::vector<bool>{true, false}));
}

TEST_F(DBusPowerStateTest, NoticesTheDaemonComingAndGoing) {
    DBusPowerState state(client(), nullptr);
    EXPECT_FALSE(state.isLowPowerMode());
    int changes = 0;
    const auto subscription = state.onChange([&] { ++changes; });

    // The new daemon sends no PropertiesChanged signal, so its profile has to be found out from
    // the name appearing on the bus.
    auto daemon = startDaemon(QStringLiteral("power-saver"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 1; }, 10000));
    EXPECT_TRUE(state.isLowPowerMode());

    // The last known profile was "power-saver", yet low power must end: a daemon that has gone
    // counts as no low power, and that is reported as a change.
    daemon.reset();
    ASSERT_TRUE(QTest::qWaitFor([&] { return changes == 2; }, 10000));
    EXPECT_FALSE(state.isLowPowerMode());
}
