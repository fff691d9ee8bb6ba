#pragma once

#include "update/UpdateError.h"

#include <QByteArray>
#include <QPointer>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace sorv {

// Fetches the feed and the update files, one transfer at a time, over HTTPS only (plain HTTP only to a
// loopback host). Results arrive on the thread that owns it, through its event loop.
class UpdateDownloader {
public:
    struct Result {
        QByteArray body;
        std::optional<UpdateError> error; // the transfer failed; body is then incomplete
    };
    using Completion = std::function<void(Result)>;

    UpdateDownloader();
    // A transfer still running is dropped without calling back.
    ~UpdateDownloader();
    UpdateDownloader(const UpdateDownloader&) = delete;
    UpdateDownloader& operator=(const UpdateDownloader&) = delete;

    // Calls done once. A body announced or grown beyond maxBytes ends the transfer with a tooLarge error, so
    // no more than that is ever held.
    void get(const QUrl& url, qint64 maxBytes, Completion done);

    static bool isAllowedAddress(const QUrl& url);

private:
    std::unique_ptr<QNetworkAccessManager> network_;
    QPointer<QNetworkReply> reply_;
};

} // namespace sorv
