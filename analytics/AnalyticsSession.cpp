/*
 * Turns moments in the program's run into named events with properties and hands them to the
 * analytics client. Clock, settings, environment and machine facts come in through Services, so
 * the logic does not depend on where they come from. start() sets up the client before the first
 * event is captured, and it reads what the last run left in the settings before overwriting it.
 * Pauses and alerts are remembered by start time in two maps, and a later event takes the entry
 * out to report how long it lasted. None of this state is locked.
 */
#include "analytics/AnalyticsSession.h"

#include "analytics/Analytics.h"
#include "platform/UserDefaults.h"
#include "platform/linux/MachineSerial.h"
#include "platform/linux/XdgAutostart.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSysInfo>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>

namespace sorv {

namespace {

constexpr const char* launchedBeforeKey = "sorv.analytics.launchedBefore";
constexpr const char* lastVersionKey = "sorv.analytics.lastVersion";
constexpr const char* ownerIdKey = "sorv.ownerId";
constexpr const char* ownerVariable = "SORV_OWNER";
// Registered by no part of the program; every start clears it from the client's stored properties.
constexpr const char* leftoverSuperProperty = "build_channel";

std::int64_t truncated(double value) {
    return static_cast<std::int64_t>(std::trunc(value));
}

// The cast through unsigned char matters: tolower is undefined for negative char values.
std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// A variable that is set but empty gives an empty string, not nothing; callers decide what empty
// means.
std::optional<std::string> processEnvironment(const std::string& name) {
    if (!qEnvironmentVariableIsSet(name.c_str())) {
        return std::nullopt;
    }
    return qEnvironmentVariable(name.c_str()).toStdString();
}

} // namespace

AnalyticsSession::Host AnalyticsSession::Host::current() {
    Host host;
    host.appVersion = QCoreApplication::applicationVersion().toStdString();
    host.osVersion = QSysInfo::prettyProductName().toStdString();
    host.architecture = QSysInfo::currentCpuArchitecture().toStdString();
    // sysconf answers -1 on failure, so the count is held to at least one.
    host.activeProcessorCount = std::max<long>(1, sysconf(_SC_NPROCESSORS_ONLN));
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // Both factors become double before multiplying, so the product cannot overflow a long. If
    // either query fails, the size is 0.
    host.physicalMemoryBytes = pages > 0 && pageSize > 0 ? double(pages) * double(pageSize) : 0.0;
    // Qt can tell the executable's path only once the application object exists. Without it the
    // path stays empty and executableWritable comes out false.
    if (QCoreApplication::instance() != nullptr) {
        host.executablePath = QCoreApplication::applicationFilePath().toStdString();
    }
    host.homePath = QDir::homePath().toStdString();
    host.executableWritable =
        !host.executablePath.empty() && QFileInfo(QString::fromStdString(host.executablePath)).isWritable();
    return host;
}

AnalyticsSession::AnalyticsSession(Services services) : services_(std::move(services)) {}

AnalyticsSession::~AnalyticsSession() {
    // The timer's callback captures this session, so the timer must go first. If the application
    // object has already deleted it, the QPointer is null and the delete does nothing.
    delete heartbeatTimer_.data();
}

AnalyticsSession& AnalyticsSession::shared() {
    // Declared before the session, which keeps a reference to it: statics are destroyed in reverse
    // order, so the settings outlive the session. The host is read once, at the first call, so the
    // application's version must be set by then.
    static platform::UserDefaults defaults;
    static AnalyticsSession session(Services{
        .client = AnalyticsClient::shared(),
        .defaults = defaults,
        .clock = SystemClock::shared(),
        .host = Host::current(),
        .environment = processEnvironment,
        .serialNumber = [] { return platform::machineSerialNumber(); },
        .loginItemStatus = [] { return platform::XdgAutostart::forUser().status(); },
    });
    return session;
}

// Empty counts as unset at both places, so a blank environment variable falls through to the
// stored setting.
std::optional<std::string> AnalyticsSession::setting(const char* key, const char* variable) const {
    if (auto value = services_.environment(variable); value && !value->empty()) {
        return value;
    }
    if (auto value = services_.defaults.stringValue(key); value && !value->empty()) {
        return value;
    }
    return std::nullopt;
}

AnalyticsConfiguration AnalyticsSession::configuration() const {
    AnalyticsConfiguration configuration;
    configuration.token = setting(tokenSetting, tokenVariable).value_or("");
    configuration.ingestHost = setting(hostSetting, hostVariable).value_or("");
    configuration.autoScreenEvents = false;
    configuration.autoLifecycleEvents = false;
    configuration.autoErrorCapture = true;
    return configuration;
}

// The fallback also goes into the stored last version, so runs without a version compare equal and
// report no update.
std::string AnalyticsSession::appVersion() const {
    return services_.host.appVersion.empty() ? "dev" : services_.host.appVersion;
}

// Normally start() has set the time. If it has not run, the first call fixes it at that moment,
// and the session counts from there.
MonoTime AnalyticsSession::startedAt() {
    if (!startedAt_) {
        startedAt_ = services_.clock.monotonicNow();
    }
    return *startedAt_;
}

void AnalyticsSession::start() {
    AnalyticsClient& client = services_.client;
    client.configure(configuration());

    AnalyticsProperties super{
        {"app_version", appVersion()},
        {"os_version", services_.host.osVersion},
        {"arch", services_.host.architecture},
        {"cpu_cores", services_.host.activeProcessorCount},
        {"memory_gb", Analytics::memoryGigabytes(services_.host.physicalMemoryBytes)},
    };
    client.unregisterSuperProperty(leftoverSuperProperty);
    // The property is present only for owners; it is never sent as false.
    if (isOwnerUser()) {
        super["is_owner"] = true;
    }
    client.registerSuperProperties(super);
    // Skipped when the client already goes by this id, so that a later start does not identify
    // again.
    if (isOwnerUser() && client.distinctId() != "owner") {
        client.identify("owner", {{"is_owner", true}});
    }

    startedAt_ = services_.clock.monotonicNow();

    // The flag must be read before it is set, or first_launch would never be true.
    const bool launchedBefore = services_.defaults.boolValue(launchedBeforeKey).value_or(false);
    services_.defaults.setBool(launchedBeforeKey, true);

    const bool loginItemEnabled = services_.loginItemStatus() == platform::LoginItemStatus::enabled;
    client.capture("app_launched",
                   {
                       {"first_launch", !launchedBefore},
                       {"login_item", loginItemEnabled},
                       {"login_item_status", Analytics::loginItemStatusName(services_.loginItemStatus())},
                       {"install_location",
                        Analytics::installLocation(services_.host.executablePath, services_.host.homePath)},
                       {"install_writable", services_.host.executableWritable},
                   });

    const std::optional<std::string> lastVersion = services_.defaults.stringValue(lastVersionKey);
    // With no stored version, as on a first run, nothing is reported. Any difference counts, a
    // downgrade included: stored "1.3" and running "1.2" sends from_version "1.3".
    if (lastVersion && *lastVersion != appVersion()) {
        client.capture("app_updated", {{"from_version", *lastVersion}});
    }
    services_.defaults.setString(lastVersionKey, appVersion());

    startHeartbeat();
}

void AnalyticsSession::startHeartbeat() {
    // Removes the timer of an earlier start, so that two never beat side by side.
    delete heartbeatTimer_.data();
    if (QCoreApplication::instance() == nullptr) {
        return;
    }
    // Owned by the application object, so that it never outlives the event loop it runs on.
    auto* timer = new QTimer(QCoreApplication::instance());
    timer->setTimerType(Qt::CoarseTimer);
    QObject::connect(timer, &QTimer::timeout, timer,
                     [this] { services_.client.capture("heartbeat", heartbeatInfo()); });
    // The first beat comes only after a full interval, 30 minutes by default; a beat at launch has
    // to be captured by the caller.
    timer->start(services_.heartbeatInterval);
    heartbeatTimer_ = timer;
}

void AnalyticsSession::setHeartbeatInfo(std::function<AnalyticsProperties()> provider) {
    heartbeatInfo_ = std::move(provider);
}

AnalyticsProperties AnalyticsSession::heartbeatInfo() const {
    // A caller may set an empty function, and calling one would throw, so it yields no properties
    // instead.
    return heartbeatInfo_ ? heartbeatInfo_() : AnalyticsProperties{};
}

void AnalyticsSession::appQuit() {
    const double seconds = secondsBetween(startedAt(), services_.clock.monotonicNow());
    services_.client.capture("app_quit", {{"session_seconds", truncated(seconds)}});
    // The flush follows the capture so that the quit event is part of what it covers.
    services_.client.flush();
}

void AnalyticsSession::ui(const std::string& element, const AnalyticsProperties& properties) {
    AnalyticsProperties all = properties;
    // Set after the copy, so the element argument wins over a property of the same name.
    all["element"] = element;
    services_.client.capture("ui_action", all);
}

void AnalyticsSession::processPaused(const ProcessLoad& row) {
    // Pausing the same process again overwrites the time, so paused_for runs from the latest
    // pause.
    pausedAt_[row.id] = services_.clock.monotonicNow();
    services_.client.capture("process_paused", {
                                                   {"metric", Analytics::metricName(row)},
                                                   {"not_responding", row.isNotResponding},
                                                   {"is_app", row.isApp},
                                               });
}

void AnalyticsSession::processResumed(const ProcessLoad& row) {
    AnalyticsProperties properties{{"metric", Analytics::metricName(row)}};
    // A process with no recorded pause is still reported, only without paused_for. Erasing the
    // entry keeps a second resume from reusing the old time.
    if (const auto found = pausedAt_.find(row.id); found != pausedAt_.end()) {
        const double seconds = secondsBetween(found->second, services_.clock.monotonicNow());
        pausedAt_.erase(found);
        properties["paused_for"] = Analytics::durationBucket(seconds);
    }
    services_.client.capture("process_resumed", properties);
}

void AnalyticsSession::processKilled(const ProcessLoad& row) {
    // erase returns how many entries it removed, which answers was_paused and also keeps a later
    // process with the same id from inheriting the time.
    const bool wasPaused = pausedAt_.erase(row.id) > 0;
    services_.client.capture("process_killed", {
                                                   {"metric", Analytics::metricName(row)},
                                                   {"was_paused", wasPaused},
                                                   {"is_app", row.isApp},
                                               });
}

void AnalyticsSession::processRestarted(const ProcessLoad& row) {
    services_.client.capture("process_restarted", {{"metric", Analytics::metricName(row)}});
}

void AnalyticsSession::iconClicked(const std::string& zone, std::int64_t rows) {
    services_.client.capture("menu_bar_icon_clicked", {{"zone", zone}, {"rows_shown", rows}});
}

void AnalyticsSession::zoneChanged(const std::string& metric, const std::string& zone) {
    const MonoTime now = services_.clock.monotonicNow();
    if (zone == "quiet") {
        // A metric that turns quiet without a recorded alert sends nothing.
        if (const auto found = alertStarts_.find(metric); found != alertStarts_.end()) {
            const double seconds = secondsBetween(found->second, now);
            alertStarts_.erase(found);
            services_.client.capture("alert_cleared",
                                     {{"metric", metric}, {"duration", Analytics::durationBucket(seconds)}});
        }
        return;
    }
    // try_emplace keeps the first start when a metric moves between zones that are not quiet.
    // Leaving quiet at 10 s, changing zone at 40 s and turning quiet at 100 s makes a 90 s alert,
    // though both entries are reported.
    alertStarts_.try_emplace(metric, now);
    services_.client.capture("zone_entered", {{"metric", metric}, {"zone", zone}});
}

bool AnalyticsSession::isOwnerUser() const {
    const std::optional<std::string> expected = services_.defaults.stringValue(expectedOwnerIdSetting);
    // The test for an expected value is needed because two absent settings would otherwise compare
    // equal and make every installation an owner's.
    if (expected && !expected->empty() && services_.defaults.stringValue(ownerIdKey) == expected) {
        return true;
    }
    const std::vector<std::string> digests = services_.defaults.stringList(ownerSerialHashesSetting);
    // The serial number is looked up only when there are digests to compare it with.
    if (!digests.empty()) {
        if (const std::optional<std::string> serial = services_.serialNumber(); serial && !serial->empty()) {
            const std::string digest = Analytics::sha256Hex(*serial);
            if (std::any_of(digests.begin(), digests.end(),
                            [&](const std::string& listed) { return lowerCase(listed) == digest; })) {
                return true;
            }
        }
    }
    // Reached when neither the id nor the serial matched; only the exact text "1" counts.
    return services_.environment(ownerVariable) == "1";
}

} // namespace sorv
