#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <variant>

namespace sorv {

// Analytics property values are strings, 64-bit integers or booleans.
using AnalyticsValue = std::variant<std::string, std::int64_t, bool>;
using AnalyticsProperties = std::map<std::string, AnalyticsValue>;

// Where events go: the analytics client in the program, a recorder in tests.
class EventSink {
public:
    virtual ~EventSink() = default;
    // May be called from any thread; never blocks on the network.
    virtual void capture(const std::string& event, const AnalyticsProperties& properties = {}) = 0;
};

} // namespace sorv
