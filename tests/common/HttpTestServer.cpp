/*
 * Serves prepared HTTP answers on a loopback port, driven by Qt's event loop and not by a thread,
 * so a request is answered only while the test lets that loop run. Each socket's incoming data
 * leads to read(), which gathers a whole request, chooses the answer, records both and closes the
 * connection.
 */
#include "common/HttpTestServer.h"

#include <QTcpSocket>

#include <algorithm>

namespace sorv::test {

HttpTestServer::HttpTestServer() {
    // With no port given the system picks a free one, which origin() then reports.
    server_.listen(QHostAddress::LocalHost);
    QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
        // One signal can stand for several waiting connections, so all are taken.
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    });
}

std::string HttpTestServer::origin() const {
    return "http://127.0.0.1:" + std::to_string(server_.serverPort());
}

QUrl HttpTestServer::url(const std::string& path) const {
    return QUrl(QString::fromStdString(origin() + path));
}

void HttpTestServer::serve(const std::string& path, Response response) {
    routes_[path] = std::move(response);
}

void HttpTestServer::answerNext(const std::vector<int>& statuses) {
    nextStatuses_.insert(nextStatuses_.end(), statuses.begin(), statuses.end());
}

int HttpTestServer::requestCount(const std::string& path) const {
    return static_cast<int>(
        std::count_if(requests_.begin(), requests_.end(), [&](const Request& r) { return r.path == path; }));
}

void HttpTestServer::read(QTcpSocket* socket) {
    // Answers only once the whole request is in: the headers and Content-Length bytes of body.
    QByteArray buffer = socket->property("buffer").toByteArray() + socket->readAll();
    // A request may arrive in pieces; what has come so far stays with its socket until the next
    // signal.
    socket->setProperty("buffer", buffer);
    const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
    if (headerEnd < 0) {
        return;
    }
    const QByteArray head = buffer.left(headerEnd);
    qsizetype length = 0;
    for (const QByteArray& line : head.split('\n')) {
        if (line.trimmed().toLower().startsWith("content-length:")) {
            length = line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
        }
    }
    // The 4 is the blank line's "\r\n\r\n": headers ending at 60 with a length of 10 need 74
    // bytes. Without a Content-Length the length is 0.
    if (buffer.size() < headerEnd + 4 + length) {
        return;
    }
    socket->setProperty("buffer", QByteArray());

    const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
    Request request;
    request.method = requestLine.value(0).toStdString();
    request.path = requestLine.value(1).toStdString();
    request.body = buffer.mid(headerEnd + 4, length);
    request.json = nlohmann::json::parse(request.body.constBegin(), request.body.constEnd(), nullptr, false);

    const auto route = routes_.find(request.path);
    Response response = route == routes_.end() ? Response{404, "not found"} : route->second;
    // A queued status overrides the route entirely, its body and dropConnection included.
    if (!nextStatuses_.empty()) {
        response = Response{nextStatuses_.front(), {}};
        nextStatuses_.pop_front();
    }
    request.status = response.dropConnection ? 0 : response.status;
    // Recorded before answering, so a client that has its answer is already counted.
    requests_.push_back(request);
    if (response.dropConnection) {
        socket->abort();
        return;
    }
    socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Status\r\n" +
                  "Content-Type: application/octet-stream\r\n" +
                  "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n" +
                  "Connection: close\r\n\r\n" + response.body);
    socket->disconnectFromHost();
}

} // namespace sorv::test
