#pragma once

#include "platform/PowerState.h"

#include <QDBusConnection>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

class QDBusServiceWatcher;

namespace sorv::platform {

// Low Power Mode as the power-profiles daemon's "power-saver" profile, read over the system bus. Without a
// bus or a daemon the machine is never in Low Power Mode. The daemon may come and go while this runs.
class DBusPowerState final : public QObject, public PowerState {
    Q_OBJECT
public:
    explicit DBusPowerState(QObject* parent = nullptr);
    // On another bus, for tests.
    DBusPowerState(const QDBusConnection& bus, QObject* parent);
    ~DBusPowerState() override;

    bool isLowPowerMode() const override;
    [[nodiscard]] Subscription onChange(std::function<void()> callback) override;

private slots:
    void refresh();
    void propertiesChanged(const QString& interface, const QVariantMap& changed,
                           const QStringList& invalidated);

private:
    void setLowPowerMode(bool lowPower);

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    int daemon_ = -1; // index of the daemon name that answered, -1 for none
    bool lowPowerMode_ = false;
    Signal<> changed_;
};

} // namespace sorv::platform
