/*
 * Stores captured events under one mutex, so that one thread can capture while another asks what
 * arrived. The queries return copies made under the lock, which stay valid when more events come
 * in or the record is cleared. An action set by the test runs after each event is stored, and so
 * finds it already in the record.
 */
#pragma once

#include "support/AnalyticsProperties.h"

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace sorv::test {

// Keeps every captured event in order; safe to capture into from any thread.
class EventRecorder final : public EventSink {
public:
    struct Event {
        std::string name;
        AnalyticsProperties properties;
    };

    void capture(const std::string& event, const AnalyticsProperties& properties = {}) override {
        // Copied under the lock but called after its release: the mutex is not recursive, so an
        // action that asks for events() or count() would otherwise deadlock.
        std::function<void(const std::string&)> then;
        {
            const std::lock_guard lock(mutex_);
            events_.push_back({event, properties});
            then = onEvent_;
        }
        if (then) {
            then(event);
        }
    }

    std::vector<Event> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }
    std::vector<std::string> names() const {
        const std::lock_guard lock(mutex_);
        std::vector<std::string> out;
        for (const Event& e : events_) {
            out.push_back(e.name);
        }
        return out;
    }
    // The latest event of that name.
    std::optional<Event> last(const std::string& name) const {
        const std::lock_guard lock(mutex_);
        // Searched from the back: after "a", "b", "a" the third event is returned for "a".
        for (auto it = events_.rbegin(); it != events_.rend(); ++it) {
            if (it->name == name) {
                return *it;
            }
        }
        return std::nullopt;
    }
    int count(const std::string& name) const {
        const std::lock_guard lock(mutex_);
        int n = 0;
        for (const Event& e : events_) {
            n += e.name == name ? 1 : 0;
        }
        return n;
    }
    void clear() {
        const std::lock_guard lock(mutex_);
        events_.clear();
    }
    // Runs after each event is kept, on the capturing thread.
    void setOnEvent(std::function<void(const std::string&)> action) {
        const std::lock_guard lock(mutex_);
        onEvent_ = std::move(action);
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
    std::function<void(const std::string&)> onEvent_;
};

} // namespace sorv::test
