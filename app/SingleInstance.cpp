#include "app/SingleInstance.h"

#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

namespace sorv {

namespace {

using Clock = std::chrono::steady_clock;

const QByteArray request = QByteArrayLiteral("reopen\n");
const QByteArray reply = QByteArrayLiteral("ok\n");
constexpr std::chrono::milliseconds retryPause{50};
// A peer gets this long to send its request.
constexpr std::chrono::milliseconds idleTimeout{2'000};

int remainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(0, left.count()));
}

} // namespace

SingleInstance::SingleInstance(std::optional<QString> folder, QObject* parent)
    : QObject(parent), folder_(std::move(folder)) {}

SingleInstance::~SingleInstance() {
    // The socket goes before the lock, so that the next first launch never loses a fresh socket to us.
    server_.reset();
    if (lockFd_ >= 0) {
        ::close(lockFd_);
    }
}

bool SingleInstance::peerIsThisUser(qintptr descriptor) {
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials) {
        return false;
    }
    return credentials.uid == ::geteuid();
}

QString SingleInstance::socketPath() const {
    return folder_ ? *folder_ + "/" + socketName : QString();
}

bool SingleInstance::isListening() const {
    return server_ && server_->isListening();
}

SingleInstance::Role SingleInstance::claim(std::chrono::milliseconds patience) {
    if (!folder_) {
        return Role::alone;
    }
    const Clock::time_point deadline = Clock::now() + patience;
    for (;;) {
        if (tryLock()) {
            // The lock alone keeps Sorv single: a socket that cannot be listened on only costs the reopen.
            listen();
            return Role::first;
        }
        // Someone holds the lock: a running instance, or one starting or ending just now.
        switch (ask(std::chrono::milliseconds(remainingMs(deadline)))) {
        case Answer::heard:
            return Role::reopened;
        case Answer::silent:
            // Alive but busy, or hung: a second monitor would resume the processes it paused.
            return Role::occupied;
        case Answer::unreachable:
            break;
        }
        if (Clock::now() >= deadline) {
            return Role::occupied;
        }
        std::this_thread::sleep_for(retryPause);
    }
}

bool SingleInstance::tryLock() {
    if (lockFd_ < 0) {
        const QByteArray path = QFile::encodeName(*folder_ + "/" + lockName);
        lockFd_ = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (lockFd_ < 0) {
            return false;
        }
    }
    // Held until this process ends or lets go: a crash frees it, however the socket was left.
    return ::flock(lockFd_, LOCK_EX | LOCK_NB) == 0;
}

void SingleInstance::listen() {
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    const QString path = socketPath();
    // Holding the lock, any socket already there is a crashed instance's.
    if (!server_->listen(path) && !(QLocalServer::removeServer(path) && server_->listen(path))) {
        // Qt names neither of the usual causes, a path too long for a socket address and a file or
        // folder that is no socket standing in its place, beyond "Unknown error".
        const QByteArray encoded = QFile::encodeName(path);
        struct stat info {};
        const std::string why = encoded.size() >= static_cast<qsizetype>(sizeof(sockaddr_un::sun_path))
                                    ? "the path is too long for a socket"
                                : ::lstat(encoded.constData(), &info) == 0 && !S_ISSOCK(info.st_mode)
                                    ? "something that is no socket is in its place"
                                    : server_->errorString().toStdString();
        const std::string line = "sorv: cannot listen on " + path.toStdString() + " (" + why +
                                 "); starting Sorv again will not open its panel\n";
        std::fputs(line.c_str(), stderr);
        server_.reset();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] { accept(); });
}

SingleInstance::Answer SingleInstance::ask(std::chrono::milliseconds patience) {
    const Clock::time_point deadline = Clock::now() + patience;
    QLocalSocket socket;
    socket.connectToServer(socketPath());
    if (!socket.waitForConnected(remainingMs(deadline))) {
        return Answer::unreachable;
    }
    socket.write(request);
    if (!socket.waitForBytesWritten(remainingMs(deadline))) {
        return socket.state() == QLocalSocket::ConnectedState ? Answer::silent : Answer::unreachable;
    }
    QByteArray answer;
    while (answer.size() < reply.size()) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(remainingMs(deadline))) {
            // Dropped without a word: it is ending, and the next pass may find the lock free.
            return socket.state() == QLocalSocket::ConnectedState ? Answer::silent : Answer::unreachable;
        }
        answer += socket.read(reply.size() - answer.size());
    }
    return answer == reply ? Answer::heard : Answer::unreachable;
}

void SingleInstance::accept() {
    while (QLocalSocket* peer = server_->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        if (!peerIsThisUser(peer->socketDescriptor())) {
            peer->abort();
            peer->deleteLater();
            continue;
        }
        // Qt reads no further than the request's length, whatever the peer sends.
        peer->setReadBufferSize(request.size());
        auto* idle = new QTimer(peer);
        idle->setSingleShot(true);
        connect(idle, &QTimer::timeout, peer, [peer] {
            peer->abort();
            peer->deleteLater();
        });
        idle->start(idleTimeout);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] { readRequest(peer); });
        readRequest(peer);
    }
}

SingleInstance::Request SingleInstance::judgeRequest(const QByteArray& received) {
    const QByteArray head = received.left(request.size());
    if (!request.startsWith(head)) {
        return Request::refused;
    }
    return head.size() < request.size() ? Request::partial : Request::reopen;
}

void SingleInstance::readRequest(QLocalSocket* peer) {
    switch (judgeRequest(peer->peek(request.size()))) {
    case Request::refused:
        peer->abort();
        peer->deleteLater();
        return;
    case Request::partial:
        return;
    case Request::reopen:
        break;
    }
    peer->read(request.size());
    disconnect(peer, &QLocalSocket::readyRead, this, nullptr);
    peer->write(reply);
    peer->disconnectFromServer();
    emit reopenRequested();
}

} // namespace sorv
