#pragma once

#include "common/ChildProcesses.h"

#include <QDBusConnection>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <sys/types.h>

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
    // Starts the daemon and waits until it listens; false when either fails.
    bool start();
    const QString& address() const { return address_; }
    // A connection under `name`, closed when the bus ends.
    QDBusConnection connect(const QString& name);

private:
    QTemporaryDir folder_; // holds the bus's socket
    // Started as Sorv starts its children, not through QProcess, whose child shares this process's memory
    // (a clone with CLONE_VM) and so throws a thread sanitizer's bookkeeping of this process off.
    ChildProcesses children_;
    QString address_;
    QStringList connections_;
};

} // namespace sorv::test
