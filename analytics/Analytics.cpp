/*
 * Gives the rest of the program plain functions for reporting usage events. The first group passes
 * its arguments on to the one shared AnalyticsSession, so no state is kept here. The remaining
 * functions depend on nothing but their arguments: they turn raw readings such as a path, a
 * duration or a byte count into the coarse names and whole numbers that event properties carry.
 */
#include "analytics/Analytics.h"

#include "analytics/AnalyticsSession.h"

#include <QCryptographicHash>

#include <cmath>
#include <string_view>

namespace sorv::Analytics {

namespace {

AnalyticsSession& session() {
    return AnalyticsSession::shared();
}

bool startsWith(std::string_view text, std::string_view prefix) {
    // substr stops at the end of the text, so a text shorter than the prefix compares unequal
    // instead of being read past its end.
    return text.substr(0, prefix.size()) == prefix;
}

bool startsWithAny(std::string_view text, std::initializer_list<std::string_view> prefixes) {
    for (const std::string_view prefix : prefixes) {
        if (startsWith(text, prefix)) {
            return true;
        }
    }
    return false;
}

} // namespace

void start() {
    session().start();
}
void setHeartbeatInfo(std::function<AnalyticsProperties()> provider) {
    session().setHeartbeatInfo(std::move(provider));
}
AnalyticsProperties heartbeatInfo() {
    return session().heartbeatInfo();
}
void appQuit() {
    session().appQuit();
}
void ui(const std::string& element, const AnalyticsProperties& properties) {
    session().ui(element, properties);
}
void processPaused(const ProcessLoad& row) {
    session().processPaused(row);
}
void processResumed(const ProcessLoad& row) {
    session().processResumed(row);
}
void processKilled(const ProcessLoad& row) {
    session().processKilled(row);
}
void processRestarted(const ProcessLoad& row) {
    session().processRestarted(row);
}
void iconClicked(const std::string& zone, std::int64_t rows) {
    session().iconClicked(zone, rows);
}
void zoneChanged(const std::string& metric, const std::string& zone) {
    session().zoneChanged(metric, zone);
}
bool isOwnerUser() {
    return session().isOwnerUser();
}

AnalyticsProperties heartbeatProperties(std::int64_t popoverOpens, double cpuLimit, double ramLimit,
                                        std::int64_t pausedCount) {
    // trunc drops the fraction toward zero, so a limit of 79.9 is reported as 79 and not 80.
    return {
        {"popover_opens_total", popoverOpens},
        {"cpu_threshold", static_cast<std::int64_t>(std::trunc(cpuLimit))},
        {"ram_threshold", static_cast<std::int64_t>(std::trunc(ramLimit))},
        {"paused_count", pausedCount},
    };
}

std::string durationBucket(double seconds) {
    // A limit belongs to the bucket above it: 10 gives "10-60s" and 1800 gives ">30m". A negative
    // duration falls in the first bucket.
    if (seconds < 10) {
        return "<10s";
    }
    if (seconds < 60) {
        return "10-60s";
    }
    if (seconds < 300) {
        return "1-5m";
    }
    if (seconds < 1800) {
        return "5-30m";
    }
    return ">30m";
}

std::string metricName(const ProcessLoad& row) {
    return row.memoryBytes ? "ram" : "cpu";
}

std::string installLocation(const std::string& path, const std::string& home) {
    // An AppImage runs from a temporary mount of its own, much as a quarantined bundle is moved.
    if (path.find("/AppTranslocation/") != std::string::npos || path.find("/.mount_") != std::string::npos) {
        return "translocated";
    }
    // The tests run in order and the first match wins, so a home folder under "/mnt/" gives
    // "volume" even for its Downloads.
    if (startsWithAny(path, {"/Volumes/", "/media/", "/run/media/", "/mnt/"})) {
        return "volume";
    }
    if (startsWithAny(path, {"/Applications/", "/usr/", "/opt/"})) {
        return "applications";
    }
    // With no home the prefixes below would begin at the root, and a path such as "/.local/x"
    // would count as the user's own.
    if (home.empty()) {
        return "other";
    }
    if (startsWithAny(path, {home + "/Applications/", home + "/.local/"})) {
        return "user_applications";
    }
    if (startsWith(path, home + "/Downloads/")) {
        return "downloads";
    }
    return "other";
}

std::string loginItemStatusName(platform::LoginItemStatus status) {
    switch (status) {
    case platform::LoginItemStatus::notRegistered:
        return "not_registered";
    case platform::LoginItemStatus::enabled:
        return "enabled";
    case platform::LoginItemStatus::requiresApproval:
        return "requires_approval";
    case platform::LoginItemStatus::notFound:
        return "not_found";
    }
    return "unknown";
}

std::int64_t memoryGigabytes(double bytes) {
    // llround takes halves away from zero: 1.5 GiB gives 2, and 16 billion bytes, about 14.9 GiB,
    // give 15.
    return std::llround(bytes / double(1ULL << 30));
}

std::string sha256Hex(const std::string& text) {
    return QCryptographicHash::hash(QByteArray::fromStdString(text), QCryptographicHash::Sha256)
        .toHex()
        .toStdString();
}

} // namespace sorv::Analytics
