/*
 * Follows the active power profile over D-Bus and reduces it to one flag, true while the profile
 * is "power-saver". The constructor subscribes to both daemon names and then reads the current
 * value through refresh(); after that, property signals and changes of a name's owner keep the
 * flag current. Both routes end in setLowPowerMode(), which notifies subscribers. daemon_ holds
 * the index of the entry that last answered, and decides whose signals count.
 */
#include "platform/linux/DBusPowerState.h"

#include <QDBusMessage>
#include <QDBusServiceWatcher>
#include <QDBusVariant>

#include <array>

namespace sorv::platform {

namespace {

struct Daemon {
    const char* service;
    const char* path;
};

// Newer releases of the daemon answer under both names, older ones only under the first. Each name is
// also the name of the interface that carries the profile.
constexpr std::array<Daemon, 2> daemons{{
    {"net.hadess.PowerProfiles", "/net/hadess/PowerProfiles"},
    {"org.freedesktop.UPower.PowerProfiles", "/org/freedesktop/UPower/PowerProfiles"},
}};

const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");
const QString activeProfile = QStringLiteral("ActiveProfile");
const QString powerSaver = QStringLiteral("power-saver");
// The bus answers at once for a name nobody owns; only a stuck daemon makes a call wait this long.
constexpr int callTimeoutMs = 250;

// The reply to Get carries its value inside a QDBusVariant, while a value from a signal's map may
// arrive bare; both forms are accepted.
QVariant unwrapped(const QVariant& value) {
    if (value.metaType() == QMetaType::fromType<QDBusVariant>()) {
        return qvariant_cast<QDBusVariant>(value).variant();
    }
    return value;
}

} // namespace

DBusPowerState::DBusPowerState(QObject* parent) : DBusPowerState(QDBusConnection::systemBus(), parent) {}

DBusPowerState::DBusPowerState(const QDBusConnection& bus, QObject* parent) : QObject(parent), bus_(bus) {
    if (!bus_.isConnected()) {
        return;
    }
    QStringList names;
    for (const Daemon& daemon : daemons) {
        names << QString::fromLatin1(daemon.service);
        // Subscribed before the first refresh(), so a change that falls between the two still
        // arrives as a signal.
        bus_.connect(QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
                     propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                     SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
    watcher_ = new QDBusServiceWatcher(this);
    watcher_->setConnection(bus_);
    watcher_->setWatchMode(QDBusServiceWatcher::WatchForOwnerChange);
    watcher_->setWatchedServices(names);
    // A daemon that starts, stops or is replaced sends no property change for it, so the choice of
    // daemon and the flag are both worked out again.
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, &DBusPowerState::refresh);
    refresh();
}

DBusPowerState::~DBusPowerState() {
    if (!bus_.isConnected()) {
        return;
    }
    for (const Daemon& daemon : daemons) {
        bus_.disconnect(QString::fromLatin1(daemon.service), QString::fromLatin1(daemon.path),
                        propertiesInterface, QStringLiteral("PropertiesChanged"), this,
                        SLOT(propertiesChanged(QString, QVariantMap, QStringList)));
    }
}

bool DBusPowerState::isLowPowerMode() const {
    return lowPowerMode_;
}

Subscription DBusPowerState::onChange(std::function<void()> callback) {
    return changed_.connect(std::move(callback));
}

// Takes the first daemon that gives a valid reply. When none does, daemon_ becomes -1, which makes
// propertiesChanged() ignore signals, and low power mode counts as off. The calls block the
// calling thread: with both daemons stuck, for about 2 x 250 = 500 ms.
void DBusPowerState::refresh() {
    for (int index = 0; index < static_cast<int>(daemons.size()); ++index) {
        const Daemon& daemon = daemons[static_cast<std::size_t>(index)];
        QDBusMessage get = QDBusMessage::createMethodCall(QString::fromLatin1(daemon.service),
                                                          QString::fromLatin1(daemon.path),
                                                          propertiesInterface, QStringLiteral("Get"));
        get << QString::fromLatin1(daemon.service) << activeProfile;
        // Only watch: a daemon that is not running is not started for us.
        get.setAutoStartService(false);
        const QDBusMessage reply = bus_.call(get, QDBus::Block, callTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
            daemon_ = index;
            setLowPowerMode(unwrapped(reply.arguments().constFirst()).toString() == powerSaver);
            return;
        }
    }
    daemon_ = -1;
    setLowPowerMode(false);
}

void DBusPowerState::propertiesChanged(const QString& interface, const QVariantMap& changed,
                                       const QStringList& invalidated) {
    // A daemon under both names announces every change twice; the one that answered is followed.
    if (daemon_ < 0 || interface != QString::fromLatin1(daemons[static_cast<std::size_t>(daemon_)].service)) {
        return;
    }
    // The signal either carries the new value or only names the property as invalidated; in the
    // second case it has to be read again.
    if (const auto it = changed.constFind(activeProfile); it != changed.constEnd()) {
        setLowPowerMode(unwrapped(*it).toString() == powerSaver);
    } else if (invalidated.contains(activeProfile)) {
        refresh();
    }
}

// Stores the flag before notifying, so a callback that asks isLowPowerMode() gets the new value. A
// move from "balanced" to "performance" is false to false and notifies nobody.
void DBusPowerState::setLowPowerMode(bool lowPower) {
    if (lowPower == lowPowerMode_) {
        return;
    }
    lowPowerMode_ = lowPower;
    changed_.notify();
}

} // namespace sorv::platform
