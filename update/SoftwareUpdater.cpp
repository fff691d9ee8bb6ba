/*
 * Runs the update cycle as a chain of callbacks on one single-shot timer: wait, fetch the feed,
 * pick an item, download it, verify it, and offer it to the delegate, which may have it installed.
 * A step that ends the cycle early tells the delegate why and schedules the next check; without
 * that the timer would stay idle and checks would stop. start must come first, since the later
 * steps use the configuration it stores without testing it again.
 */
#include "update/SoftwareUpdater.h"

#include "platform/UserDefaults.h"
#include "update/Appcast.h"
#include "update/UpdateInstaller.h"
#include "update/UpdateVerifier.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <utility>

namespace sorv {

namespace {

// QTimer counts in int milliseconds.
constexpr double kLongestTimerSeconds = 20.0 * 86'400;

double secondsSinceEpoch(WallTime t) {
    return std::chrono::duration<double>(t.time_since_epoch()).count();
}

std::optional<std::string> setting(const platform::UserDefaults& defaults, const char* key,
                                   const char* environmentVariable) {
    // A variable that is set but empty counts as unset, so the stored value is used; a stored
    // empty text counts as no setting at all.
    if (const char* value = std::getenv(environmentVariable); value != nullptr && *value != '\0') {
        return std::string(value);
    }
    auto value = defaults.stringValue(key);
    if (value && value->empty()) {
        return std::nullopt;
    }
    return value;
}

std::string describe(const std::string& what, const UpdateError& cause) {
    return what + ": " + cause.localizedDescription;
}

} // namespace

SoftwareUpdater::SoftwareUpdater(SoftwareUpdaterDelegate& delegate, Environment environment)
    : delegate_(delegate), environment_(std::move(environment)) {
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::CoarseTimer);
    // With the timer itself as context, the connection ends with the timer, so the callback cannot
    // reach an updater that is gone.
    QObject::connect(&timer_, &QTimer::timeout, &timer_, [this] { timerFired(); });
}

SoftwareUpdater::~SoftwareUpdater() = default;

std::optional<SoftwareUpdater::Configuration> SoftwareUpdater::readConfiguration() const {
    const auto feed = setting(environment_.defaults, kFeedURLKey, kFeedEnvironmentVariable);
    const auto key = setting(environment_.defaults, kPublicKeyKey, kPublicKeyEnvironmentVariable);
    if (!feed || !key) {
        return std::nullopt;
    }
    const QUrl feedUrl(QString::fromStdString(*feed), QUrl::StrictMode);
    const auto publicKey = update_verifier::decodePublicKey(*key);
    // Both parts must be usable: a feed without a key to verify against gives no configuration,
    // and start then schedules nothing.
    if (!UpdateDownloader::isAllowedAddress(feedUrl) || !publicKey) {
        return std::nullopt;
    }
    return Configuration{feedUrl, *publicKey};
}

void SoftwareUpdater::start() {
    if (started_) {
        return;
    }
    // Set before the tests below, so a start that ends without a schedule is final too: switching
    // automatic checks on afterwards and calling start again has no effect.
    started_ = true;
    configuration_ = readConfiguration();
    if (!automaticChecks_ || !configuration_ || !update_installer::canReplace(environment_.executablePath)) {
        delegate_.checkNotScheduled();
        return;
    }
    scheduleNextCheck();
}

double SoftwareUpdater::secondsUntilDue() const {
    const auto last = environment_.defaults.doubleValue(kLastCheckTimeKey);
    // A stored "nan" or "inf" names no moment: as if no check had run.
    if (!last || !std::isfinite(*last)) {
        return 0;
    }
    const double elapsed = secondsSinceEpoch(environment_.clock.wallNow()) - *last;
    // A clock set back makes the elapsed time negative: wait one interval rather than longer.
    return std::clamp(checkInterval_ - elapsed, 0.0, std::max(checkInterval_, 0.0));
}

void SoftwareUpdater::scheduleNextCheck() {
    const double delay = secondsUntilDue();
    delegate_.checkScheduled(delay);
    arm(delay);
}

void SoftwareUpdater::arm(double seconds) {
    // A wait beyond the limit is split: for 50 days the timer runs 20, then 20, then 10 days, with
    // secondsAfterTimer_ at 30, 10 and 0 days. A wait of 0 still goes through the event loop, so a
    // check never begins inside the call that scheduled it.
    const double capped = std::min(seconds, kLongestTimerSeconds);
    secondsAfterTimer_ = seconds - capped;
    timer_.start(std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(capped * 1000.0))));
}

void SoftwareUpdater::timerFired() {
    if (finished_) {
        return;
    }
    // The wait is measured on the monotonic timer alone: a wall clock set back must not hold off the check.
    if (secondsAfterTimer_ > 0) {
        arm(secondsAfterTimer_);
        return;
    }
    check();
}

void SoftwareUpdater::check() {
    // Stored before the outcome is known, so a failed fetch also counts as a check and the next
    // attempt waits a full interval instead of retrying at once.
    environment_.defaults.setDouble(kLastCheckTimeKey, secondsSinceEpoch(environment_.clock.wallNow()));
    environment_.defaults.sync();
    downloader_.get(configuration_->feedUrl, kMaxFeedBytes,
                    [this](UpdateDownloader::Result result) { feedArrived(std::move(result)); });
}

void SoftwareUpdater::feedArrived(UpdateDownloader::Result result) {
    if (result.error) {
        delegate_.updateAborted(
            result.error->domain == kUpdateErrorDomain
                ? *result.error
                : makeUpdateError(UpdateErrorCode::feedUnavailable,
                                  describe("The update feed could not be fetched", *result.error),
                                  *result.error));
        scheduleNextCheck();
        return;
    }
    const appcast::Feed feed = appcast::parse(result.body, configuration_->feedUrl);
    if (!feed.items) {
        delegate_.updateAborted(makeUpdateError(UpdateErrorCode::feedInvalid,
                                                "The update feed could not be read: " + feed.error));
        scheduleNextCheck();
        return;
    }
    const std::optional<UpdateItem> item = appcast::newestUpdate(*feed.items, environment_.currentVersion);
    if (!item) {
        delegate_.noUpdateFound(makeUpdateError(
            UpdateErrorCode::noUpdate, "Version " + environment_.currentVersion + " is the newest."));
        scheduleNextCheck();
        return;
    }
    delegate_.updateFound(*item);
    if (!automaticDownloads_) {
        scheduleNextCheck();
        return;
    }
    download(*item);
}

void SoftwareUpdater::download(const UpdateItem& item) {
    if (!item.length) {
        delegate_.downloadFailed(item, makeUpdateError(UpdateErrorCode::lengthMismatch,
                                                       "The feed states no length for the update."));
        scheduleNextCheck();
        return;
    }
    if (*item.length > kMaxUpdateBytes) {
        delegate_.downloadFailed(item,
                                 makeUpdateError(UpdateErrorCode::tooLarge,
                                                 "The update is stated as " + std::to_string(*item.length) +
                                                     " bytes long, more than the " +
                                                     std::to_string(kMaxUpdateBytes) + " bytes taken."));
        scheduleNextCheck();
        return;
    }
    if (item.edSignature.empty()) {
        delegate_.downloadFailed(item, makeUpdateError(UpdateErrorCode::signatureInvalid,
                                                       "The feed gives no signature for the update."));
        scheduleNextCheck();
        return;
    }
    // The stated length is also the download limit, so a longer body ends in an error. The item is
    // captured by value because the caller's copy is gone when the answer arrives.
    downloader_.get(item.url, *item.length, [this, item](UpdateDownloader::Result result) {
        downloadArrived(item, std::move(result));
    });
}

void SoftwareUpdater::downloadArrived(const UpdateItem& item, UpdateDownloader::Result result) {
    std::optional<UpdateError> failure;
    // The limit given to the downloader was the stated length, so too large here means longer than
    // stated. The domain is tested first because a code has its meaning only within its own
    // domain.
    if (result.error && result.error->domain == kUpdateErrorDomain &&
        result.error->code == static_cast<std::int64_t>(UpdateErrorCode::tooLarge)) {
        failure = makeUpdateError(UpdateErrorCode::lengthMismatch, "The update is longer than the " +
                                                                       std::to_string(*item.length) +
                                                                       " bytes stated.");
    } else if (result.error) {
        failure = result.error->domain == kUpdateErrorDomain
                      ? *result.error
                      : makeUpdateError(UpdateErrorCode::downloadFailed,
                                        describe("The update could not be downloaded", *result.error),
                                        *result.error);
    } else if (result.body.size() != *item.length) {
        failure =
            makeUpdateError(UpdateErrorCode::lengthMismatch,
                            "The update is " + std::to_string(result.body.size()) + " bytes long, not the " +
                                std::to_string(*item.length) + " bytes stated.");
    } else if (!update_verifier::verify(result.body, item.edSignature, configuration_->publicKey)) {
        failure = makeUpdateError(UpdateErrorCode::signatureInvalid,
                                  "The update's signature does not match the update key.");
    }
    if (failure) {
        delegate_.downloadFailed(item, *failure);
        scheduleNextCheck();
        return;
    }
    delegate_.updateDownloaded(item);
    offer(Pending{item, std::move(result.body)});
}

void SoftwareUpdater::offer(Pending pending) {
    // Set before the delegate is asked, because it may install within the call. Should that fail,
    // installPending clears the flag and schedules a check, which setting it afterwards would
    // undo.
    finished_ = true;
    // A separate copy for the delegate: installPending empties pending_ while the delegate may
    // still be using the item.
    const UpdateItem item = pending.item;
    pending_ = std::move(pending);
    const std::weak_ptr<int> alive = lifetime_;
    const bool delegateInstalls = delegate_.installOnQuitRequested(item, [this, alive] {
        if (!alive.expired()) {
            installPending();
        }
    });
    // A declined update is dropped with its contents, and a later check has to download it again.
    // If it was accepted but not yet installed, it stays in pending_ and no timer runs.
    if (!delegateInstalls) {
        pending_.reset();
        finished_ = false;
        scheduleNextCheck();
    }
}

void SoftwareUpdater::installPending() {
    if (!pending_) {
        return;
    }
    // Moved out and cleared first, so a second call of the install callback finds nothing and
    // returns.
    const Pending pending = std::move(*pending_);
    pending_.reset();
    delegate_.willInstall(pending.item);
    if (auto error = update_installer::replaceExecutable(environment_.executablePath, pending.contents)) {
        delegate_.updateAborted(*error);
        finished_ = false;
        scheduleNextCheck();
        return;
    }
    // finished_ stays true from here on, so this run makes no further checks. Without a relaunch
    // handler the new executable is used the next time the program is started.
    if (environment_.requestRelaunch) {
        environment_.requestRelaunch(environment_.executablePath);
    }
}

} // namespace sorv
