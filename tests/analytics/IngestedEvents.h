#pragma once

#include "common/HttpTestServer.h"

#include <QTest>

#include <algorithm>
#include <string>
#include <vector>

namespace sorv::test {

// A loopback ingestion host: takes every batch unless told otherwise (answerNext).
inline void acceptBatches(HttpTestServer& server) {
    server.serve("/ingest", {}); // 200 and no body
}

// The events of the batches the server accepted, in arrival order.
inline std::vector<nlohmann::json> acceptedEvents(const HttpTestServer& server) {
    std::vector<nlohmann::json> out;
    for (const auto& request : server.requests()) {
        if (request.status / 100 == 2 && request.json.is_object() && request.json.contains("batch")) {
            for (const auto& event : request.json["batch"]) {
                out.push_back(event);
            }
        }
    }
    return out;
}

// Waits until an accepted batch carried an event with this name; false after the deadline.
inline bool waitForAcceptedEvent(const HttpTestServer& server, const std::string& name) {
    return QTest::qWaitFor(
        [&] {
            const auto all = acceptedEvents(server);
            return std::any_of(all.begin(), all.end(),
                               [&](const auto& e) { return e.value("event", "") == name; });
        },
        15'000);
}

} // namespace sorv::test
