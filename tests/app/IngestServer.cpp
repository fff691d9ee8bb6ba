/*
 * Runs on the test's own event loop: a connection gets a read handler that gathers bytes until one
 * request is complete, records it, and answers with a bare status line before closing. The
 * statuses come from a queue filled beforehand, and 200 applies once it is empty. Queries work on
 * the recorded list alone, so they see a request only after the event loop has served it.
 */
#include "IngestServer.h"

#include <QTcpSocket>
#include <QTest>

#include <algorithm>

namespace sorv::test {

IngestServer::IngestServer() {
    // With no port given the system picks a free one, which host() reads back, so servers running
    // side by side do not collide.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { serve(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

std::string IngestServer::host() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

void IngestServer::answerNext(std::vector<int> statuses) {
    statuses_.insert(statuses_.end(), statuses.begin(), statuses.end());
}

void IngestServer::serve(QTcpSocket* socket) {
    // Reads one whole request (headers and Content-Length bytes of body) before answering.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        socket->setProperty("buffer", buffer);
        return;
    }
    const QByteArray head = buffer.left(headerEnd);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:")) {
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    // The 4 is the length of the blank line's separator: a head of 100 bytes and a length of 20
    // need 124 bytes. Until then the bytes wait in the socket's property for the next readyRead.
    if (buffer.size() < headerEnd + 4 + length) {
        socket->setProperty("buffer", buffer);
        return;
    }
    socket->setProperty("buffer", buffer.mid(headerEnd + 4 + length));

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    Request request;
    request.method = requestLine.value(0).toStdString();
    request.path = requestLine.value(1).toStdString();
    const QByteArray body = buffer.mid(headerEnd + 4, length);
    // With exceptions turned off, a malformed body becomes a discarded value; the request is still
    // recorded, and events() passes over it.
    request.body = nlohmann::json::parse(body.constBegin(), body.constEnd(), nullptr, false);
    if (!statuses_.empty()) {
        request.status = statuses_.front();
        statuses_.pop_front();
    }
    requests_.push_back(request);

    const QByteArray answer = "HTTP/1.1 " + QByteArray::number(request.status) +
                              " Answer\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
    socket->write(answer);
    socket->disconnectFromHost();
}

std::vector<nlohmann::json> IngestServer::events() const {
    std::vector<nlohmann::json> out;
    for (const Request& request : requests_) {
        if (request.status / 100 == 2 && request.body.is_object() && request.body.contains("batch")) {
            for (const auto& event : request.body["batch"]) {
                out.push_back(event);
            }
        }
    }
    return out;
}

bool IngestServer::waitForEvent(const std::string& name, int timeoutMs) const {
    return QTest::qWaitFor(
        [&] {
            // The result is named so that both iterators come from the same vector.
            const auto all = events();
            return std::any_of(all.begin(), all.end(),
                               [&](const auto& e) { return e.value("event", "") == name; });
        },
        timeoutMs);
}

} // namespace sorv::test
