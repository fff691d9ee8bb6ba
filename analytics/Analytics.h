#pragma once

#include "monitor/ProcessLoad.h"
#include "platform/LoginItem.h"
#include "support/AnalyticsProperties.h"

#include <cstdint>
#include <functional>
#include <string>

// How the program reports usage events. Main thread only.
namespace sorv::Analytics {

// Sets the analytics client up and sends the launch events; once, before anything else here.
void start();
// Read at every heartbeat.
void setHeartbeatInfo(std::function<AnalyticsProperties()> provider);
AnalyticsProperties heartbeatInfo();
// Sends "app_quit" and flushes the client.
void appQuit();
void ui(const std::string& element, const AnalyticsProperties& properties = {});
void processPaused(const ProcessLoad& row);
void processResumed(const ProcessLoad& row);
void processKilled(const ProcessLoad& row);
void processRestarted(const ProcessLoad& row);
void iconClicked(const std::string& zone, std::int64_t rows);
void zoneChanged(const std::string& metric, const std::string& zone);
// Whether this is one of the owner's installations; asked afresh at every call.
bool isOwnerUser();

// The heartbeat's properties from the panel's open count, both limits and the paused count.
AnalyticsProperties heartbeatProperties(std::int64_t popoverOpens, double cpuLimit, double ramLimit,
                                        std::int64_t pausedCount);

// "<10s", "10-60s", "1-5m", "5-30m" or ">30m".
std::string durationBucket(double seconds);
// "ram" for a row listed for its memory, else "cpu".
std::string metricName(const ProcessLoad& row);
// Where the executable at `path` is installed, for a user whose home folder is `home`.
std::string installLocation(const std::string& path, const std::string& home);
std::string loginItemStatusName(platform::LoginItemStatus status);
// Gibibytes, to the nearest whole number.
std::int64_t memoryGigabytes(double bytes);
// Lower-case hexadecimal SHA-256 of the text's UTF-8 bytes.
std::string sha256Hex(const std::string& text);

} // namespace sorv::Analytics
