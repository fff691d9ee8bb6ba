#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QMap>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace sorv::test {

// A tiny HTTP/1.1 server on 127.0.0.1: one response per path, then the connection closes.
class UpdateTestServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool dropConnection = false; // close without answering, like a server that dies mid-request
    };

    UpdateTestServer() {
        server_.listen(QHostAddress(QHostAddress::LocalHost), 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] { accept(); });
    }

    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    void serve(const QString& path, Response response) { routes_[path] = std::move(response); }
    int requests(const QString& path) const { return counts_.value(path); }

private:
    void accept() {
        while (QTcpSocket* socket = server_.nextPendingConnection()) {
            QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] { read(socket); });
        }
    }

    void read(QTcpSocket* socket) {
        QByteArray& buffer = buffers_[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n")) {
            return;
        }
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        buffers_.remove(socket);
        const QString path = requestLine.size() > 1 ? QString::fromLatin1(requestLine[1]) : QString();
        counts_[path] += 1;
        const Response response = routes_.value(path, Response{404, "not found", false});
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

    QTcpServer server_;
    QMap<QString, Response> routes_;
    QMap<QString, int> counts_;
    QMap<QTcpSocket*, QByteArray> buffers_;
};

} // namespace sorv::test
