/*
 * Appends captured events in arrival order under one mutex, so a test can look at them from
 * another thread.
 */
#pragma once

#include "support/AnalyticsProperties.h"

#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace sorv::test {

// Keeps every captured event; safe to capture into from any thread.
class EventRecorder final : public EventSink {
public:
    using Event = std::pair<std::string, AnalyticsProperties>;

    void capture(const std::string& event, const AnalyticsProperties& properties = {}) override {
        const std::lock_guard lock(mutex_);
        events_.emplace_back(event, properties);
    }
    // Returns a copy made under the lock, so a caller can iterate it while captures go on.
    std::vector<Event> events() const {
        const std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<Event> events_;
};

} // namespace sorv::test
