#pragma once

#include <nlohmann/json.hpp>

#include <QByteArray>
#include <QTcpServer>

#include <deque>
#include <string>
#include <vector>

namespace sorv::test {

// A small HTTP server on 127.0.0.1 that takes the analytics client's POSTs and records them.
class IngestServer {
public:
    struct Request {
        std::string method;
        std::string path;
        nlohmann::json body;
        int status = 200; // what the server answered
    };

    IngestServer();

    // "http://127.0.0.1:<port>"
    std::string host() const;
    // The next answers, in order; afterwards 200.
    void answerNext(std::vector<int> statuses);

    const std::vector<Request>& requests() const { return requests_; }
    // The events of the batches answered with success, in arrival order.
    std::vector<nlohmann::json> events() const;
    // Waits until an accepted batch carried an event with this name; false after the timeout.
    bool waitForEvent(const std::string& name, int timeoutMs = 15'000) const;

private:
    void serve(QTcpSocket* socket);

    QTcpServer server_;
    std::deque<int> statuses_;
    std::vector<Request> requests_;
};

} // namespace sorv::test
