#pragma once

#include "support/Clock.h"
#include "update/SoftwareUpdaterDelegate.h"
#include "update/UpdateDownloader.h"

#include <QByteArray>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace sorv {
namespace platform {
class UserDefaults;
}

// Checks the update feed on a schedule, downloads a newer executable, verifies its length and Ed25519
// signature against the configured key and installs it over the running executable. Nothing is installed
// that fails either check. Lives on the main thread.
//
// Configuration, read at start: the feed address and the base64 Ed25519 public key, from the environment
// variables SORV_UPDATE_FEED and SORV_UPDATE_PUBLIC_KEY when set, else from the user defaults keys
// kFeedURLKey and kPublicKeyKey. The feed must be HTTPS (plain HTTP only to a loopback host).
class SoftwareUpdater {
public:
    struct Environment {
        platform::UserDefaults& defaults; // the configuration and the time of the last check
        const Clock& clock;
        std::string currentVersion; // compared with the feed's build versions
        std::string executablePath; // the file an update replaces
        // Called after an update replaced the executable at the given path: the owner quits normally and
        // starts that file again.
        std::function<void(const std::string& executable)> requestRelaunch;
    };

    static constexpr const char* kFeedURLKey = "sorv.update.feedURL";
    static constexpr const char* kPublicKeyKey = "sorv.update.publicEDKey";
    static constexpr const char* kLastCheckTimeKey = "sorv.update.lastCheckTime"; // seconds since 1970
    static constexpr const char* kFeedEnvironmentVariable = "SORV_UPDATE_FEED";
    static constexpr const char* kPublicKeyEnvironmentVariable = "SORV_UPDATE_PUBLIC_KEY";
    // A feed is a few kilobytes and the program a few megabytes; anything much larger is refused unread.
    static constexpr qint64 kMaxFeedBytes = qint64{1} << 20;
    static constexpr qint64 kMaxUpdateBytes = qint64{256} << 20;

    SoftwareUpdater(SoftwareUpdaterDelegate& delegate, Environment environment);
    ~SoftwareUpdater();
    SoftwareUpdater(const SoftwareUpdater&) = delete;
    SoftwareUpdater& operator=(const SoftwareUpdater&) = delete;

    // Set before start.
    bool automaticChecks() const { return automaticChecks_; }
    void setAutomaticChecks(bool on) { automaticChecks_ = on; }
    bool automaticDownloads() const { return automaticDownloads_; }
    void setAutomaticDownloads(bool on) { automaticDownloads_ = on; }
    double checkInterval() const { return checkInterval_; }
    void setCheckInterval(double seconds) { checkInterval_ = seconds; }

    // Reads the configuration and schedules the first check, counting the interval from the last check
    // stored in the user defaults, so that a restart does not check again at once. Runs once.
    void start();

private:
    struct Configuration {
        QUrl feedUrl;
        QByteArray publicKey;
    };
    struct Pending {
        UpdateItem item;
        QByteArray contents;
    };

    std::optional<Configuration> readConfiguration() const;
    double secondsUntilDue() const;
    void scheduleNextCheck();
    void arm(double seconds);
    void timerFired();
    void check();
    void feedArrived(UpdateDownloader::Result result);
    void download(const UpdateItem& item);
    void downloadArrived(const UpdateItem& item, UpdateDownloader::Result result);
    void offer(Pending pending);
    void installPending();

    SoftwareUpdaterDelegate& delegate_;
    Environment environment_;
    bool automaticChecks_ = false;
    bool automaticDownloads_ = false;
    double checkInterval_ = 86'400;
    bool started_ = false;
    bool finished_ = false;        // an update was handed over for installing; no more checks this run
    double secondsAfterTimer_ = 0; // of a wait longer than one timer run
    std::optional<Configuration> configuration_;
    std::optional<Pending> pending_;
    // Work handed out (the install-now callback) holds this weakly and does nothing once the updater is gone.
    std::shared_ptr<int> lifetime_ = std::make_shared<int>(0);
    QTimer timer_;
    UpdateDownloader downloader_;
};

} // namespace sorv
