#pragma once

#include "support/AnalyticsProperties.h"

#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace sorv::test {

// Keeps every event it is given, in order.
class UpdateEventRecorder final : public EventSink {
public:
    struct Event {
        std::string name;
        AnalyticsProperties properties;
    };

    void capture(const std::string& event, const AnalyticsProperties& properties) override {
        events.push_back({event, properties});
        if (onEvent) {
            onEvent(event);
        }
    }

    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Event& e : events) {
            out.push_back(e.name);
        }
        return out;
    }
    const Event* last(const std::string& name) const {
        for (auto it = events.rbegin(); it != events.rend(); ++it) {
            if (it->name == name) {
                return &*it;
            }
        }
        return nullptr;
    }
    int count(const std::string& name) const {
        int n = 0;
        for (const Event& e : events) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }

    std::vector<Event> events;
    std::function<void(const std::string&)> onEvent; // runs after each event is kept
};

} // namespace sorv::test
