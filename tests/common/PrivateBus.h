#pragma once

#include <QDBusConnection>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sorv::test {

// A message bus of our own, standing in for the session or the system bus for one test. The connections
// it hands out are closed before the daemon ends with it.
class PrivateBus {
public:
    PrivateBus() = default;
    ~PrivateBus();
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;

    // Whether dbus-daemon is there to be started.
    static bool isInstalled();
    // Starts the daemon and reads its address; false when either fails.
    bool start();
    const QString& address() const { return address_; }
    // A connection under `name`, closed when the bus ends.
    QDBusConnection connect(const QString& name);

private:
    QProcess daemon_;
    QString address_;
    QStringList connections_;
};

} // namespace sorv::test
