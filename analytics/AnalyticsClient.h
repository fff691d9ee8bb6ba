#pragma once

#include "support/AnalyticsProperties.h"

#include <QUrl>

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>

class QThread;

namespace sorv {

struct AnalyticsConfiguration {
    std::string token;      // the project token; empty: nothing is queued or sent
    std::string ingestHost; // "host[:port]" or "https://host[:port]"; "http://" only for a loopback host
    bool autoScreenEvents = false;
    bool autoLifecycleEvents = false;
    // Asked for by the caller; this client captures no crashes.
    bool autoErrorCapture = true;
};

// Queues usage events in the data folder and sends them in batches to the ingestion host.
// Every call may come from any thread and returns at once; the network and file work runs on the
// client's own thread.
class AnalyticsClient final : public EventSink {
public:
    struct Options {
        std::string dataFolder; // holds the queue and the stored identity; empty: kept in memory only
        std::chrono::milliseconds sendDelay{10'000}; // how long a queued event waits for company
        std::chrono::milliseconds firstRetryDelay{5'000};
        std::chrono::milliseconds maxRetryDelay{15 * 60'000};
        std::chrono::milliseconds requestTimeout{30'000};
        std::size_t batchSize = 50;
        std::size_t maxQueued = 10'000; // the oldest events go first beyond this
    };

    explicit AnalyticsClient(Options options);
    ~AnalyticsClient() override;
    AnalyticsClient(const AnalyticsClient&) = delete;
    AnalyticsClient& operator=(const AnalyticsClient&) = delete;

    // The process's client, keeping its files in the user's data folder.
    static AnalyticsClient& shared();

    // Loads what earlier runs left (the first time) and starts the client's thread, after ending the thread
    // of an earlier configuration; without a token or with a host that cannot be used the client stays
    // idle, sends nothing and touches no file.
    void configure(const AnalyticsConfiguration& configuration);
    bool isActive() const;

    // Added to every later event; kept across launches.
    void registerSuperProperties(const AnalyticsProperties& properties);
    void unregisterSuperProperty(const std::string& key);
    AnalyticsProperties superProperties() const;

    std::string distinctId() const;
    void identify(const std::string& distinctId, const AnalyticsProperties& userProperties = {});

    void capture(const std::string& event, const AnalyticsProperties& properties = {}) override;
    // Starts sending everything queued; never waits for it.
    void flush();

    // The address events go to for a host setting; nothing when the setting cannot be used
    // (plain http is accepted for a loopback host only).
    static std::optional<QUrl> ingestUrl(const std::string& host);

private:
    struct Shared;
    class Sender;

    // Reads what earlier runs left in the folder: the identity, the super properties and the queue.
    void load(const QString& folder);
    void wake();
    void stop();

    const Options options_;
    std::shared_ptr<Shared> shared_;
    std::unique_ptr<QThread> thread_;
};

} // namespace sorv
