#pragma once

#include "analytics/AnalyticsClient.h"
#include "monitor/ProcessLoad.h"
#include "platform/LoginItem.h"
#include "support/AnalyticsProperties.h"
#include "support/Clock.h"

#include <QPointer>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

class QTimer;

namespace sorv {

namespace platform {
class UserDefaults;
}

// The state of usage reporting for one run: the launch and quit events, the heartbeat, the pause
// and alert times, and the owner-installation test. Main thread only. The process's one session
// is reached through the `Analytics` functions.
class AnalyticsSession {
public:
    // Settings; an environment variable of the same role wins over the setting.
    static constexpr const char* tokenSetting = "sorv.analytics.token";
    static constexpr const char* hostSetting = "sorv.analytics.host";
    static constexpr const char* tokenVariable = "SORV_ANALYTICS_TOKEN";
    static constexpr const char* hostVariable = "SORV_ANALYTICS_HOST";
    // The value "sorv.ownerId" must hold on an owner installation; empty: no installation is.
    static constexpr const char* expectedOwnerIdSetting = "sorv.analytics.expectedOwnerId";
    // SHA-256 digests (hexadecimal) of the serial numbers of owner machines.
    static constexpr const char* ownerSerialHashesSetting = "sorv.analytics.ownerSerialHashes";

    // What the super properties and the launch event describe.
    struct Host {
        std::string appVersion; // empty: "dev"
        std::string osVersion;
        std::string architecture;
        std::int64_t activeProcessorCount = 0;
        double physicalMemoryBytes = 0;
        std::string executablePath;
        std::string homePath;
        bool executableWritable = false;

        static Host current();
    };

    struct Services {
        AnalyticsClient& client;
        platform::UserDefaults& defaults;
        const Clock& clock;
        Host host;
        std::function<std::optional<std::string>(const std::string& name)> environment;
        std::function<std::optional<std::string>()> serialNumber;
        std::function<platform::LoginItemStatus()> loginItemStatus;
        std::chrono::milliseconds heartbeatInterval{1'800'000};
    };

    explicit AnalyticsSession(Services services);
    ~AnalyticsSession();
    AnalyticsSession(const AnalyticsSession&) = delete;
    AnalyticsSession& operator=(const AnalyticsSession&) = delete;

    // The process's session, on the shared client, the user's settings and this machine.
    static AnalyticsSession& shared();

    void start();
    void setHeartbeatInfo(std::function<AnalyticsProperties()> provider);
    AnalyticsProperties heartbeatInfo() const;
    void appQuit();
    void ui(const std::string& element, const AnalyticsProperties& properties);
    void processPaused(const ProcessLoad& row);
    void processResumed(const ProcessLoad& row);
    void processKilled(const ProcessLoad& row);
    void processRestarted(const ProcessLoad& row);
    void iconClicked(const std::string& zone, std::int64_t rows);
    void zoneChanged(const std::string& metric, const std::string& zone);
    bool isOwnerUser() const;

    // The token and host from the settings and the environment.
    AnalyticsConfiguration configuration() const;
    std::string appVersion() const;

private:
    void startHeartbeat();
    MonoTime startedAt();
    std::optional<std::string> setting(const char* key, const char* variable) const;

    Services services_;
    std::optional<MonoTime> startedAt_;
    QPointer<QTimer> heartbeatTimer_;
    std::function<AnalyticsProperties()> heartbeatInfo_ = [] { return AnalyticsProperties{}; };
    std::map<pid_t, MonoTime> pausedAt_;
    std::map<std::string, MonoTime, std::less<>> alertStarts_;
};

} // namespace sorv
