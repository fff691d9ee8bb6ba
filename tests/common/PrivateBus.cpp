#include "common/PrivateBus.h"

#include <QStandardPaths>
#include <QTest>

namespace sorv::test {

namespace {
QString daemonProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}
} // namespace

PrivateBus::~PrivateBus() {
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
    if (daemon_.state() != QProcess::NotRunning) {
        daemon_.terminate();
        daemon_.waitForFinished();
    }
}

bool PrivateBus::isInstalled() {
    return !daemonProgram().isEmpty();
}

bool PrivateBus::start() {
    daemon_.start(daemonProgram(), {QStringLiteral("--session"), QStringLiteral("--nofork"),
                                    QStringLiteral("--nopidfile"), QStringLiteral("--print-address=1")});
    if (!daemon_.waitForStarted() || !QTest::qWaitFor([this] { return daemon_.canReadLine(); }, 10000)) {
        return false;
    }
    address_ = QString::fromUtf8(daemon_.readLine()).trimmed();
    return !address_.isEmpty();
}

QDBusConnection PrivateBus::connect(const QString& name) {
    if (!connections_.contains(name)) {
        connections_ << name;
    }
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace sorv::test
