/*
 * Runs one HTTP transfer at a time and turns its outcome into a Result. The address is judged
 * before the request and again at each redirect, and the size is judged from the announced length
 * and from the bytes received. A breach sets a shared flag and aborts the reply, so refusals,
 * network failures and successes all leave through the one finished handler, which picks the error
 * or the body.
 */
#include "update/UpdateDownloader.h"

#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace sorv {

namespace {

// A stalled server must not hold the update cycle forever.
constexpr int kTransferTimeoutMs = 60'000;

// Only the literal name or a literal IP address counts. QHostAddress does not resolve names, so
// any other host name gives a null address and is refused.
bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

UpdateError networkError(const QNetworkReply& reply) {
    return {
        kNetworkErrorDomain, static_cast<std::int64_t>(reply.error()), reply.errorString().toStdString(), {}};
}

} // namespace

UpdateDownloader::UpdateDownloader() : network_(std::make_unique<QNetworkAccessManager>()) {}

UpdateDownloader::~UpdateDownloader() {
    // Signals are cut before abort because abort emits finished at once, and that handler would
    // call back into an owner being torn down.
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
    }
}

bool UpdateDownloader::isAllowedAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) {
        return false;
    }
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("https") ||
           (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

void UpdateDownloader::get(const QUrl& url, qint64 maxBytes, Completion done) {
    // As in the destructor, disconnecting first keeps abort from running the callback of the
    // transfer being replaced.
    if (reply_) {
        reply_->disconnect();
        reply_->abort();
        reply_->deleteLater();
    }
    // The timer has the network manager as its context, so a refusal still pending when the
    // downloader is destroyed is dropped.
    if (!isAllowedAddress(url)) {
        // Reported through the event loop like every other result, so callers see one order of events.
        QTimer::singleShot(0, network_.get(), [done = std::move(done), url] {
            done(
                {{},
                 makeUpdateError(UpdateErrorCode::insecureAddress, "Updates are fetched only over HTTPS: " +
                                                                       url.toDisplayString().toStdString())});
        });
        return;
    }
    QNetworkRequest request(url);
    // Under this policy Qt follows a redirect only after redirectAllowed is emitted, which gives
    // the handler below its chance to check the target.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::UserVerifiedRedirectPolicy);
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = network_->get(request);
    reply_ = reply;
    auto tooLong = std::make_shared<bool>(false);
    auto insecureRedirect = std::make_shared<bool>(false);

    QObject::connect(reply, &QNetworkReply::redirected, reply, [reply, insecureRedirect](const QUrl& target) {
        if (isAllowedAddress(target)) {
            emit reply->redirectAllowed();
        } else {
            *insecureRedirect = true;
            reply->abort();
        }
    });
    // The flag is set before abort because finished runs inside that call and reads it. With
    // maxBytes 1000, a length of 1000 passes and 1001 aborts.
    const auto refuseBeyond = [reply, tooLong, maxBytes](qint64 bytes) {
        if (bytes > maxBytes && !*tooLong) {
            *tooLong = true;
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, refuseBeyond] {
        bool known = false;
        const qint64 announced = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
        // Without a readable length header nothing is refused here, and the progress handler alone
        // keeps the limit.
        if (known) {
            refuseBeyond(announced);
        }
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [refuseBeyond](qint64 received, qint64) { refuseBeyond(received); });
    QObject::connect(reply, &QNetworkReply::finished, reply,
                     [this, reply, tooLong, insecureRedirect, maxBytes, done = std::move(done)] {
                         reply->deleteLater();
                         // Cleared before done runs, so that a callback starting the next transfer
                         // does not find this finished reply and abort it.
                         if (reply_ == reply) {
                             reply_ = nullptr;
                         }
                         Result result;
                         // The flags come before reply->error(), since an aborted reply also
                         // carries a cancellation error that would hide the real cause.
                         if (*tooLong) {
                             result.error = makeUpdateError(UpdateErrorCode::tooLarge,
                                                            "The download is longer than " +
                                                                std::to_string(maxBytes) + " bytes.");
                         } else if (*insecureRedirect) {
                             result.error =
                                 makeUpdateError(UpdateErrorCode::insecureAddress,
                                                 "The server redirected to an address without HTTPS.");
                         } else if (reply->error() != QNetworkReply::NoError) {
                             result.error = networkError(*reply);
                         } else {
                             result.body = reply->readAll();
                         }
                         done(std::move(result));
                     });
}

} // namespace sorv
