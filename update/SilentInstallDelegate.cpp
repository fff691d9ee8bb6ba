/*
 * Turns the calls an updater makes on its delegate into analytics events, and answers the offer of
 * a verified update by installing it on the spot. The properties overloads build the fields for an
 * item or an error, and report passes them to the event sink. Error texts go through scrubbed
 * first, which hides the home folder and limits the length.
 */
#include "update/SilentInstallDelegate.h"

#include <QCoreApplication>
#include <QDir>
#include <QTextBoundaryFinder>
#include <QThread>

#include <cstdint>

namespace sorv {

namespace {

// Holds in debug builds only, as Q_ASSERT is compiled out of release builds. Without an
// application object there is no main thread to compare with, so the check passes.
void assertMainThread() {
    Q_ASSERT(QCoreApplication::instance() == nullptr ||
             QThread::currentThread() == QCoreApplication::instance()->thread());
}

// The first `count` characters as people see them, so that no letter, accent or emoji is cut in half.
QString firstCharacters(const QString& text, int count) {
    QTextBoundaryFinder boundaries(QTextBoundaryFinder::Grapheme, text);
    int seen = 0;
    while (boundaries.toNextBoundary() != -1) {
        // The finder starts at 0 and each step ends one character, so a text with fewer than
        // `count` characters runs out of boundaries and is returned whole.
        if (++seen == count) {
            return text.left(boundaries.position());
        }
    }
    return text;
}

std::string scrubbed(const std::string& description) {
    QString text = QString::fromStdString(description);
    // Replaced before the text is cut: a cut through the middle of the path would leave a piece
    // that no longer matches.
    if (const QString home = QDir::homePath(); !home.isEmpty()) {
        text.replace(home, QStringLiteral("~"));
    }
    return firstCharacters(text, SilentInstallDelegate::kErrorTextLength).toStdString();
}

} // namespace

void SilentInstallDelegate::report(const std::string& event, const AnalyticsProperties& properties) {
    assertMainThread();
    analytics_.capture(event, properties);
}

AnalyticsProperties SilentInstallDelegate::properties(const UpdateItem& item) {
    return {{"update_version", item.displayVersion}, {"update_build", item.buildVersion}};
}

AnalyticsProperties SilentInstallDelegate::properties(const UpdateError& error, const std::string& stage) {
    AnalyticsProperties p{
        {"stage", stage},
        {"error_domain", error.domain},
        {"error_code", error.code},
        {kErrorTextKey, scrubbed(error.localizedDescription)},
    };
    // These two keys are present only when the error wraps another one, such as a network error
    // behind a failed download.
    if (const UpdateError* underlying = underlyingError(error)) {
        p.emplace("underlying_domain", underlying->domain);
        p.emplace("underlying_code", underlying->code);
    }
    return p;
}

void SilentInstallDelegate::checkScheduled(double delaySeconds) {
    assertMainThread();
    // Whole minutes, rounded down: 86400 s gives 1440 and 90 s gives 1.
    report("update_check_scheduled", {{"delay_minutes", static_cast<std::int64_t>(delaySeconds / 60.0)}});
}

void SilentInstallDelegate::checkNotScheduled() {
    assertMainThread();
    report("update_check_not_scheduled");
}

void SilentInstallDelegate::updateFound(const UpdateItem& item) {
    assertMainThread();
    report("update_found", properties(item));
}

void SilentInstallDelegate::noUpdateFound(const UpdateError&) {
    assertMainThread();
    report("update_not_found");
}

void SilentInstallDelegate::updateDownloaded(const UpdateItem& item) {
    assertMainThread();
    report("update_downloaded", properties(item));
}

void SilentInstallDelegate::downloadFailed(const UpdateItem& item, const UpdateError& error) {
    assertMainThread();
    AnalyticsProperties p = properties(item);
    // The item's and the error's keys do not overlap, so merging drops none of them.
    p.merge(properties(error, "download"));
    report("update_failed", p);
}

void SilentInstallDelegate::updateAborted(const UpdateError& error) {
    assertMainThread();
    report("update_failed", properties(error, "abort"));
}

void SilentInstallDelegate::willInstall(const UpdateItem& item) {
    assertMainThread();
    report("update_installing", properties(item));
}

bool SilentInstallDelegate::installOnQuitRequested(const UpdateItem&,
                                                   const std::function<void()>& installNow) {
    assertMainThread();
    // Runs the whole installation before returning, so a failure has already been reported through
    // updateAborted by then. Returning true tells the updater that the update was taken, and it
    // must not schedule a check of its own.
    installNow();
    return true;
}

} // namespace sorv
