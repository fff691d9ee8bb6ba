#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace sorv::test {

// A small HTTP/1.1 server on 127.0.0.1: answers each request with the response set for its path (404 for
// any other), then closes the connection, and records every request.
class HttpTestServer {
public:
    struct Response {
        int status = 200;
        QByteArray body;
        bool dropConnection = false; // close without answering, like a server that dies mid-request
    };
    struct Request {
        std::string method;
        std::string path;
        QByteArray body;
        nlohmann::json json; // the body read as JSON; discarded when it is none
        int status = 0;      // what the server answered; 0 when it dropped the connection
    };

    HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    // "http://127.0.0.1:<port>"
    std::string origin() const;
    QUrl url(const std::string& path) const;

    void serve(const std::string& path, Response response);
    // Statuses (with no body) for the next requests whatever their path, in order; then the usual answers.
    void answerNext(const std::vector<int>& statuses);

    const std::vector<Request>& requests() const { return requests_; }
    int requestCount(const std::string& path) const;

private:
    void read(QTcpSocket* socket);

    QTcpServer server_;
    std::map<std::string, Response> routes_;
    std::deque<int> nextStatuses_;
    std::vector<Request> requests_;
};

} // namespace sorv::test
