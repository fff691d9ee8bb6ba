/*
 * Runs a dbus-daemon on a socket in a temporary folder and hands out Qt connections to it. `start`
 * spawns the daemon and probes the socket until a connection succeeds; only then is the address
 * kept that `connect` uses. The names of the connections are remembered so that the destructor can
 * close them.
 */
#include "common/PrivateBus.h"

#include <QFile>
#include <QStandardPaths>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace sorv::test {

namespace {
QString daemonProgram() {
    return QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
}

bool listens(const QString& socketPath) {
    const QByteArray path = QFile::encodeName(socketPath);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too, which leaves a zero byte after the path.
    if (static_cast<std::size_t>(path.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, path.constData(), static_cast<std::size_t>(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}
} // namespace

// Qt keeps connections by name for the whole process, so they are dropped here, while the daemon
// and its folder still exist as members.
PrivateBus::~PrivateBus() {
    for (const QString& name : connections_) {
        QDBusConnection::disconnectFromBus(name);
    }
}

bool PrivateBus::isInstalled() {
    return !daemonProgram().isEmpty();
}

bool PrivateBus::start() {
    const QString program = daemonProgram();
    if (program.isEmpty() || !folder_.isValid()) {
        return false;
    }
    const QString socket = folder_.filePath(QStringLiteral("bus"));
    const QString address = QStringLiteral("unix:path=") + socket;
    const pid_t daemon = children_.spawn({program.toStdString(), "--session", "--nofork", "--nopidfile",
                                          "--address=" + address.toStdString()});
    // The wait also ends when the daemon dies, so a failed launch does not use up the whole
    // timeout; the last check tells the two outcomes apart.
    if (daemon == 0 || !waitUntil([&] { return listens(socket) || !isAlive(daemon); }) || !isAlive(daemon)) {
        return false;
    }
    address_ = address;
    return true;
}

QDBusConnection PrivateBus::connect(const QString& name) {
    if (!connections_.contains(name)) {
        connections_ << name;
    }
    return QDBusConnection::connectToBus(address_, name);
}

} // namespace sorv::test
