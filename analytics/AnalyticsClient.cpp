/*
 * Turns reported events into JSON text, keeps them in a queue that is mirrored to a log file, and
 * posts them in batches over HTTP. capture and identify add to the queue in Shared under its mutex
 * and then post a wake to the Sender, which lives on the client's thread. The Sender first
 * persists what is new, then sends at once or after a delay. Events leave the queue once taken or
 * refused, and stay for a retry after a failure. Shared outlives a Sender, so configure can end
 * one and start the next on the same queue.
 */
#include "analytics/AnalyticsClient.h"

#include "analytics/AnalyticsFiles.h"
#include "platform/DataFolder.h"
#include "support/FileWriter.h"
#include "support/SetAside.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUuid>

#include <algorithm>
#include <deque>
#include <limits>
#include <mutex>

namespace sorv {

Q_LOGGING_CATEGORY(analyticsLog, "sorv.analytics")

namespace {

using Json = nlohmann::json;

// The log is appended to as events come and go, and written anew when mostly spent; the older queue file
// is read once, then replaced by the log.
using analyticsFiles::legacyQueueFileName;
using analyticsFiles::queueFileName;
using analyticsFiles::stateFileName;

// The log is written anew once what it holds of spent events outweighs the live ones and this much.
constexpr qint64 spentBytesAllowance = 64 * 1024;

std::string newIdentifier() {
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString();
}

std::string timestampNow() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

Json toJson(const AnalyticsProperties& properties) {
    Json object = Json::object();
    for (const auto& [key, value] : properties) {
        object[key] = std::visit([](const auto& v) { return Json(v); }, value);
    }
    return object;
}

enum class Stored { absent, unreadable, tooLarge, read };

// A file of the folder, unless it is missing, cannot be read or holds more than `maxBytes`.
Stored readFile(const QString& path, qint64 maxBytes, QByteArray& text) {
    QFile file(path);
    if (!file.exists()) {
        return Stored::absent;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        return Stored::unreadable;
    }
    if (file.size() > maxBytes) {
        return Stored::tooLarge;
    }
    // text changes only here; for the other outcomes it keeps what an earlier read left in it, so
    // it counts only after Stored::read.
    text = file.readAll();
    return Stored::read;
}

// Sets a file aside that could not be read whole; true when it was read.
bool readOrSetAside(const QString& path, qint64 maxBytes, QByteArray& text) {
    switch (readFile(path, maxBytes, text)) {
    case Stored::absent:
        return false;
    case Stored::unreadable:
        setAside::file(path.toStdString(), "it cannot be read");
        return false;
    case Stored::tooLarge:
        setAside::file(path.toStdString(), "it is larger than " + std::to_string(maxBytes >> 20) + " MB");
        return false;
    case Stored::read:
        return true;
    }
    return false;
}

std::string_view view(const QByteArray& text) {
    return {text.constData(), static_cast<std::size_t>(text.size())};
}

bool writeFile(const QString& path, const std::string& text) {
    return fileWriter::save(path.toStdString(), text);
}

// Text that is not UTF-8 (a process name, say) is replaced rather than thrown at.
std::string dumped(const Json& value) {
    // An indent of -1 gives one line, with line breaks inside strings escaped, so an event can
    // stand as a single line of the log.
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

struct AnalyticsClient::Shared {
    struct Entry {
        std::uint64_t sequence = 0;
        std::shared_ptr<const std::string> event; // the event's JSON text, as it is sent and logged

        std::string logLine() const { return analyticsFiles::eventLine(sequence, *event); }
        // Must equal the length of logLine(): rewriteLog sets liveBytes from the written text, and
        // persist later subtracts this value for the same lines. A 200-byte event numbered 57
        // counts as 200 + 2 + 18 = 220.
        qint64 logLineSize() const {
            return static_cast<qint64>(event->size() + std::to_string(sequence).size() + 18);
        }
    };

    // What the queue file holds. Touched only by the running sender, outside the mutex; a sender that
    // stops leaves it to the next one.
    struct QueueLog {
        std::deque<Entry> logged;        // the file's events not yet known to be gone, in order
        std::uint64_t loggedThrough = 0; // the highest sequence in the file
        std::uint64_t goneBefore = 0;    // as the file last recorded it
        qint64 fileBytes = 0;
        qint64 liveBytes = 0;    // the lines of `logged`
        bool rewrite = false;    // damaged or not yet written: the next write replaces the file whole
        bool legacyFile = false; // the old queue file is still there, to go once the log holds its events
    };

    mutable std::mutex mutex;
    bool active = false;
    bool loaded = false; // the files of earlier runs have been read
    std::string token;
    QUrl url;
    std::deque<Entry> queue;
    std::uint64_t nextSequence = 1;
    bool stateDirty = false;
    AnalyticsProperties superProperties;
    std::string distinctId = newIdentifier();
    Sender* sender = nullptr; // set while the client's thread runs
    bool wakePending = false;
    QueueLog log;

    // With the mutex held.
    void enqueue(const Json& event, std::size_t maxQueued) {
        queue.push_back({nextSequence++, std::make_shared<const std::string>(dumped(event))});
        // The surplus may include events of a batch in flight, which is why finished() removes by
        // sequence and not by count.
        while (queue.size() > maxQueued) {
            queue.pop_front();
        }
    }
};

// Persists the queue and the identity, and sends batches, on the client's thread.
class AnalyticsClient::Sender final : public QObject {
    using Entry = Shared::Entry;

public:
    Sender(std::shared_ptr<Shared> shared, Options options, QString folder)
        : shared_(std::move(shared)), options_(std::move(options)), folder_(std::move(folder)),
          sendTimer_(new QTimer(this)), retryTimer_(new QTimer(this)) {
        sendTimer_->setSingleShot(true);
        retryTimer_->setSingleShot(true);
        connect(sendTimer_, &QTimer::timeout, this, [this] { send(); });
        connect(retryTimer_, &QTimer::timeout, this, [this] {
            draining_ = true;
            send();
        });
    }

    // Runs on the client's thread as it finishes: whatever was not sent is kept for the next launch.
    ~Sender() override { persist(); }

    void wake() {
        std::size_t queued = 0;
        {
            const std::lock_guard lock(shared_->mutex);
            // Cleared under the same lock as the size is read: an event queued after this posts a
            // wake of its own.
            shared_->wakePending = false;
            queued = shared_->queue.size();
        }
        persist();
        // With the default options 50 queued events go at once and 3 wait up to 10 seconds. A
        // running timer is not restarted, so a steady trickle cannot postpone sending; during a
        // request or a retry wait, finished() or the retry timer takes the events up.
        if (queued >= options_.batchSize) {
            send();
        } else if (queued > 0 && !sendTimer_->isActive() && !inFlight_ && !retryTimer_->isActive()) {
            sendTimer_->start(options_.sendDelay);
        }
    }

    void flush() {
        persist();
        // Makes finished() go on without a delay: 120 events leave as batches of 50, 50 and 20. If
        // a request or retry wait is under way, send() does nothing now, but the flag stays for
        // when it ends.
        draining_ = true;
        send();
    }

private:
    // Only what changed since the last call is taken under the mutex; the file work happens after.
    void persist() {
        if (folder_.isEmpty()) {
            return;
        }
        Shared::QueueLog& log = shared_->log;
        std::vector<Entry> fresh;
        std::uint64_t firstLive = 0;
        std::optional<std::string> stateText;
        {
            const std::lock_guard lock(shared_->mutex);
            const auto& queue = shared_->queue;
            // Events below firstLive were delivered, refused or dropped as surplus. A queue of 8
            // to 10 gives 8; an empty queue with 11 as the next number gives 11.
            firstLive = queue.empty() ? shared_->nextSequence : queue.front().sequence;
            auto from = queue.end();
            // Walks back from the newest event, so the time under the mutex depends on what is
            // new: with loggedThrough 7 and a queue of 5 to 9, it takes 8 and 9.
            while (from != queue.begin() && std::prev(from)->sequence > log.loggedThrough) {
                --from;
            }
            fresh.assign(from, queue.end());
            if (shared_->stateDirty) {
                stateText = analyticsFiles::formatState({shared_->distinctId, shared_->superProperties});
                // Cleared before the write, so a change made while the file is written sets it
                // again; a failed write sets it back below, and the next persist() tries once
                // more.
                shared_->stateDirty = false;
            }
        }
        if (stateText && !writeFile(folder_ + "/" + stateFileName, *stateText)) {
            const std::lock_guard lock(shared_->mutex);
            shared_->stateDirty = true;
        }

        while (!log.logged.empty() && log.logged.front().sequence < firstLive) {
            log.liveBytes -= log.logged.front().logLineSize();
            log.logged.pop_front();
        }
        for (const Entry& entry : fresh) {
            log.logged.push_back(entry);
            log.liveBytes += entry.logLineSize();
        }
        // Moved on before the write is known to succeed. A failed write loses nothing from memory,
        // since the events already stand in logged, from which rewriteLog builds the whole file.
        if (!fresh.empty()) {
            log.loggedThrough = fresh.back().sequence;
        }
        // With no live events, a file that holds anything is emptied. Otherwise 10,000 live bytes
        // lead to a rewrite once the file exceeds 2 * 10,000 + 65,536 = 85,536 bytes, so rewrites
        // stay rare next to appends.
        const bool spent = log.logged.empty()
                               ? log.fileBytes > 0
                               : log.fileBytes - log.liveBytes > log.liveBytes + spentBytesAllowance;
        if (log.rewrite || spent) {
            rewriteLog(firstLive);
        } else if (!fresh.empty() || firstLive > log.goneBefore) {
            std::string text;
            // Gone events are crossed off by appending one line instead of editing the file: once
            // 5 to 7 are delivered, the line says that what is before 8 is gone.
            if (firstLive > log.goneBefore) {
                text = analyticsFiles::goneBeforeLine(firstLive);
            }
            for (const Entry& entry : fresh) {
                text += entry.logLine();
            }
            appendToLog(text, firstLive);
        }
    }

    void appendToLog(const std::string& text, std::uint64_t firstLive) {
        Shared::QueueLog& log = shared_->log;
        const auto size = static_cast<qint64>(text.size());
        if (!fileWriter::saveAppending((folder_ + "/" + queueFileName).toStdString(), text)) {
            // The file holds none of the text, or a line cut short where it could not be cut back: the next
            // write replaces it whole.
            log.rewrite = true;
            return;
        }
        log.fileBytes += size;
        log.goneBefore = firstLive;
    }

    void rewriteLog(std::uint64_t firstLive) {
        Shared::QueueLog& log = shared_->log;
        std::string text;
        for (const Entry& entry : log.logged) {
            text += entry.logLine();
        }
        if (!writeFile(folder_ + "/" + queueFileName, text)) {
            log.rewrite = true;
            return;
        }
        log.rewrite = false;
        log.fileBytes = static_cast<qint64>(text.size());
        log.liveBytes = log.fileBytes;
        log.goneBefore = firstLive;
        // Removed only after the new log is written; going earlier, its events would be lost if
        // that write failed.
        if (log.legacyFile) {
            QFile::remove(folder_ + "/" + legacyQueueFileName);
            log.legacyFile = false;
        }
    }

    void send() {
        if (inFlight_ || retryTimer_->isActive()) {
            return;
        }
        std::vector<std::shared_ptr<const std::string>> batch;
        std::uint64_t lastSequence = 0;
        std::string token;
        QUrl url;
        {
            // The events stay in the queue until the reply is in, so a failed request does not
            // lose them; just the pointers to their text are copied here.
            const std::lock_guard lock(shared_->mutex);
            for (const auto& entry : shared_->queue) {
                if (batch.size() >= options_.batchSize) {
                    break;
                }
                batch.push_back(entry.event);
                lastSequence = entry.sequence;
            }
            token = shared_->token;
            url = shared_->url;
        }
        if (batch.empty()) {
            draining_ = false;
            return;
        }
        sendTimer_->stop();
        if (network_ == nullptr) {
            network_ = new QNetworkAccessManager(this);
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // A redirect would carry the token elsewhere.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // Ends a stalled request with an error, so finished() runs and inFlight_ does not stay
        // set.
        request.setTransferTimeout(static_cast<int>(options_.requestTimeout.count()));
        // The events are already JSON text: they are joined into the batch as they are.
        std::string body = dumped(Json{{"api_key", token}, {"sent_at", timestampNow()}});
        // Takes off the closing brace so that the object can go on; two events a and b end the
        // body as ,"batch":[a,b]}.
        body.pop_back();
        body += R"(,"batch":[)";
        for (std::size_t i = 0; i < batch.size(); ++i) {
            if (i > 0) {
                body += ',';
            }
            body += *batch[i];
        }
        body += "]}";
        QNetworkReply* reply =
            network_->post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
        inFlight_ = true;
        connect(reply, &QNetworkReply::finished, this, [this, reply, lastSequence] {
            // The reply must not be destroyed inside its own signal; deleteLater waits for the
            // event loop, so finished() can still read it.
            reply->deleteLater();
            finished(*reply, lastSequence);
        });
    }

    void finished(QNetworkReply& reply, std::uint64_t lastSequence) {
        inFlight_ = false;
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply.error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // The server will never take a batch it refused as malformed or unauthorised.
        const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;
        // Left for a retry: no response at all (status 0), redirects, server errors, and 408 and
        // 429, which speak of time and load and not of the batch.
        if (!delivered && !refused) {
            ++failures_;
            // Doubles from firstRetryDelay up to maxRetryDelay: by default 5, 10, 20 seconds and
            // so on to 640 at the eighth failure in a row, then 900. The exponent stops at 20, so
            // a long outage cannot shift past the width of the integer.
            const std::chrono::milliseconds delay = std::min<std::chrono::milliseconds>(
                options_.maxRetryDelay, options_.firstRetryDelay * (1LL << std::min(failures_ - 1, 20)));
            qCInfo(analyticsLog) << "sending failed, status" << status << reply.error() << "; retrying in"
                                 << delay.count() << "ms";
            retryTimer_->start(delay);
            return;
        }
        // A refused batch leaves the queue like a delivered one; kept, it would block the events
        // behind it.
        if (refused) {
            qCWarning(analyticsLog) << "the ingestion host refused a batch with status" << status;
        }
        failures_ = 0;
        std::size_t remaining = 0;
        {
            const std::lock_guard lock(shared_->mutex);
            // If a batch held 1 to 50 and enqueue dropped 1 to 10 meanwhile, this removes 11 to
            // 50; removing 50 by count would also take 51 to 60, which were not sent.
            while (!shared_->queue.empty() && shared_->queue.front().sequence <= lastSequence) {
                shared_->queue.pop_front();
            }
            remaining = shared_->queue.size();
        }
        persist();
        if (remaining == 0) {
            draining_ = false;
        } else if (draining_ || remaining >= options_.batchSize) {
            send();
        } else {
            // Events that came during the request started no timer in wake(), so their delay
            // begins here.
            sendTimer_->start(options_.sendDelay);
        }
    }

    std::shared_ptr<Shared> shared_;
    const Options options_;
    const QString folder_;
    QTimer* sendTimer_;
    QTimer* retryTimer_;
    QNetworkAccessManager* network_ = nullptr;
    bool inFlight_ = false;
    bool draining_ = false;
    int failures_ = 0;
};

AnalyticsClient::AnalyticsClient(Options options)
    : options_(std::move(options)), shared_(std::make_shared<Shared>()) {}

AnalyticsClient::~AnalyticsClient() {
    stop();
}

AnalyticsClient& AnalyticsClient::shared() {
    static AnalyticsClient client(Options{.dataFolder = platform::dataFolder()});
    // The client's thread ends with the application object, before Qt goes away; an exit()
    // without that reaches the destructor instead.
    static const bool stopsWithApplication = [] {
        qAddPostRoutine([] { shared().stop(); });
        return true;
    }();
    (void)stopsWithApplication;
    return client;
}

std::optional<QUrl> AnalyticsClient::ingestUrl(const std::string& host) {
    const QString text = QString::fromStdString(host).trimmed();
    if (text.isEmpty()) {
        return std::nullopt;
    }
    QUrl url(text.contains("://") ? text : "https://" + text, QUrl::StrictMode);
    if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) {
        return std::nullopt;
    }
    const QString scheme = url.scheme().toLower();
    // The request body carries the token, which plain http would send unencrypted; to a loopback
    // host it does not leave the machine.
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(url.host()))) {
        return std::nullopt;
    }
    url.setPath("/ingest");
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

void AnalyticsClient::configure(const AnalyticsConfiguration& configuration) {
    // A sender of an earlier configuration ends first, keeping what it had not sent.
    stop();
    const std::optional<QUrl> url = ingestUrl(configuration.ingestHost);
    if (configuration.token.empty() || !url) {
        if (!configuration.token.empty()) {
            qCWarning(analyticsLog) << "no usable ingestion host is set: usage events are not sent";
        }
        const std::lock_guard lock(shared_->mutex);
        shared_->active = false;
        shared_->token.clear();
        return;
    }
    const QString folder = QString::fromStdString(options_.dataFolder);
    bool firstStart = false;
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->token = configuration.token;
        shared_->url = *url;
        shared_->active = true;
        // Set at the first configure that has a token and a usable host. Later ones skip load, as
        // Shared already holds the queue and the log's bookkeeping, and reading the files again
        // would replace newer events.
        firstStart = !std::exchange(shared_->loaded, true);
    }
    if (firstStart && !folder.isEmpty()) {
        load(folder);
    }

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("sorv.analytics");
    auto* sender = new Sender(shared_, options_, folder);
    sender->moveToThread(thread_.get());
    // The sender is destroyed on its own thread as that finishes, so its last persist() is done
    // before stop() returns from waiting.
    QObject::connect(thread_.get(), &QThread::finished, sender, &QObject::deleteLater);
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->sender = sender;
    }
    thread_->start();
    // Lets the sender take up what load found, without waiting for a new event; a call posted
    // before the event loop runs is kept until then.
    wake();
}

void AnalyticsClient::load(const QString& folder) {
    // A file that cannot be used is set aside, and the client starts without what it held.
    std::optional<analyticsFiles::State> state;
    QByteArray text;
    const QString statePath = folder + "/" + stateFileName;
    if (readOrSetAside(statePath, analyticsFiles::maxStateBytes, text)) {
        state = analyticsFiles::parseState(view(text));
        if (!state) {
            setAside::file(statePath.toStdString(), "it is no analytics state");
        }
    }

    // The log as earlier runs left it; a line cut short by a crash is left out.
    std::deque<Shared::Entry> logged;
    std::uint64_t goneBefore = 0;
    bool rewrite = false;
    qint64 logBytes = 0;
    const QString logPath = folder + "/" + queueFileName;
    if (readOrSetAside(logPath, analyticsFiles::maxQueueBytes, text)) {
        const auto log = analyticsFiles::parseQueueLog(view(text));
        if (!log) {
            setAside::file(logPath.toStdString(), "it nests deeper than any queue");
        } else {
            for (const analyticsFiles::QueuedEvent& event : log->events) {
                // With goneBefore 8 and events 5 to 10 in the file, 8, 9 and 10 are still to be
                // sent.
                if (event.sequence >= log->goneBefore) {
                    logged.push_back({event.sequence, std::make_shared<const std::string>(event.event)});
                }
            }
            goneBefore = log->goneBefore;
            logBytes = text.size();
            // A log that ends in a partial line must not be appended to, or the next line would
            // run on from it.
            rewrite = log->cutShort;
            if (log->damagedLines > 0) {
                // The events that could be read are written anew.
                setAside::file(logPath.toStdString(),
                               std::to_string(log->damagedLines) + " of its lines are damaged");
                rewrite = true;
                logBytes = 0;
            }
        }
    }

    std::optional<analyticsFiles::LegacyQueue> legacy;
    const QString legacyPath = folder + "/" + legacyQueueFileName;
    if (readOrSetAside(legacyPath, analyticsFiles::maxQueueBytes, text)) {
        legacy = analyticsFiles::parseLegacyQueue(view(text));
        if (!legacy) {
            setAside::file(legacyPath.toStdString(), "it is no analytics queue");
        } else if (legacy->damagedItems > 0) {
            // Its events are taken; the file itself goes aside instead of away.
            setAside::file(legacyPath.toStdString(),
                           std::to_string(legacy->damagedItems) + " of its items are no events");
        }
    }
    const bool hasLegacy = QFile::exists(legacyPath);
    text = QByteArray();

    const std::lock_guard lock(shared_->mutex);
    if (state) {
        if (!state->distinctId.empty()) {
            shared_->distinctId = state->distinctId;
        } else {
            shared_->stateDirty = true;
        }
        AnalyticsProperties merged = std::move(state->superProperties);
        // Properties registered before loading win over stored ones: stored a=1, b=2 and
        // registered b=3 give a=1, b=3.
        for (const auto& [key, value] : shared_->superProperties) {
            merged[key] = value;
        }
        shared_->superProperties = std::move(merged);
    } else {
        shared_->stateDirty = true;
    }

    Shared::QueueLog& log = shared_->log;
    log = {};
    log.legacyFile = hasLegacy;
    if (!legacy) {
        // The stored sequences go on, so the file stays as it is.
        shared_->nextSequence = logged.empty() ? 1 : logged.back().sequence + 1;
        shared_->queue = logged;
        log.logged = std::move(logged);
        // Tells the first persist() that these events are in the file already, so they are not
        // appended twice.
        log.loggedThrough = log.logged.empty() ? 0 : log.logged.back().sequence;
        log.goneBefore = goneBefore;
        log.fileBytes = logBytes;
        for (const Shared::Entry& entry : log.logged) {
            log.liveBytes += entry.logLineSize();
        }
        log.rewrite = rewrite;
    } else {
        // The old queue's events are the oldest; everything is numbered anew and the log written whole.
        shared_->nextSequence = 1;
        shared_->queue.clear();
        for (std::string& event : legacy->events) {
            shared_->queue.push_back(
                {shared_->nextSequence++, std::make_shared<const std::string>(std::move(event))});
        }
        // Two old events and a log with 8 and 9 become 1, 2 and 3, 4. loggedThrough stays 0, so
        // the first persist() takes the whole queue as fresh.
        for (Shared::Entry& entry : logged) {
            shared_->queue.push_back({shared_->nextSequence++, std::move(entry.event)});
        }
        log.rewrite = true;
    }
    // Trimmed events may still be in log.logged; the first persist() sees a higher firstLive and
    // drops them there too.
    while (shared_->queue.size() > options_.maxQueued) {
        shared_->queue.pop_front();
    }
}

bool AnalyticsClient::isActive() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->active;
}

void AnalyticsClient::registerSuperProperties(const AnalyticsProperties& properties) {
    {
        const std::lock_guard lock(shared_->mutex);
        for (const auto& [key, value] : properties) {
            shared_->superProperties[key] = value;
        }
        shared_->stateDirty = shared_->stateDirty || shared_->active;
    }
    // Called after the lock is released, because wake() takes the same non-recursive mutex.
    wake();
}

void AnalyticsClient::unregisterSuperProperty(const std::string& key) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (shared_->superProperties.erase(key) == 0) {
            return;
        }
        shared_->stateDirty = shared_->stateDirty || shared_->active;
    }
    wake();
}

AnalyticsProperties AnalyticsClient::superProperties() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->superProperties;
}

std::string AnalyticsClient::distinctId() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->distinctId;
}

void AnalyticsClient::identify(const std::string& distinctId, const AnalyticsProperties& userProperties) {
    if (distinctId.empty()) {
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        const std::string previous = std::exchange(shared_->distinctId, distinctId);
        if (!shared_->active) {
            return;
        }
        shared_->stateDirty = true;
        Json properties = toJson(shared_->superProperties);
        // Carries the id used until now, so that earlier events can be tied to the new one. Set
        // after the super properties, so it overrides one of the same name.
        properties["$anon_distinct_id"] = previous;
        properties["$set"] = toJson(userProperties);
        shared_->enqueue(Json{{"uuid", newIdentifier()},
                              {"event", "$identify"},
                              {"distinct_id", distinctId},
                              {"timestamp", timestampNow()},
                              {"properties", std::move(properties)}},
                         options_.maxQueued);
    }
    wake();
}

void AnalyticsClient::capture(const std::string& event, const AnalyticsProperties& properties) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->active) {
            return;
        }
        // A snapshot of the super properties: later changes do not touch events already queued,
        // and the event's own values win over them.
        Json merged = toJson(shared_->superProperties);
        for (const auto& [key, value] : properties) {
            merged[key] = std::visit([](const auto& v) { return Json(v); }, value);
        }
        // The uuid and the time are fixed now, so a batch sent again after a failure carries the
        // same ones.
        shared_->enqueue(Json{{"uuid", newIdentifier()},
                              {"event", event},
                              {"distinct_id", shared_->distinctId},
                              {"timestamp", timestampNow()},
                              {"properties", std::move(merged)}},
                         options_.maxQueued);
    }
    wake();
}

void AnalyticsClient::flush() {
    // Held while posting, so stop() cannot clear the pointer and end the sender in between.
    const std::lock_guard lock(shared_->mutex);
    if (shared_->sender != nullptr) {
        QMetaObject::invokeMethod(shared_->sender, &Sender::flush, Qt::QueuedConnection);
    }
}

void AnalyticsClient::wake() {
    const std::lock_guard lock(shared_->mutex);
    // A burst of 100 captures posts one call until the sender has taken it.
    if (shared_->sender != nullptr && !shared_->wakePending) {
        shared_->wakePending = true;
        QMetaObject::invokeMethod(shared_->sender, &Sender::wake, Qt::QueuedConnection);
    }
}

void AnalyticsClient::stop() {
    if (!thread_) {
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        // From here on no call is posted to the sender, which is about to be destroyed.
        shared_->sender = nullptr;
        // A posted wake that the ending thread did not run would leave the flag set, and wake()
        // would then post nothing to the next sender.
        shared_->wakePending = false;
    }
    thread_->quit();
    // Waits for the sender's last persist(); a request still running is dropped, and its events
    // stay in the queue. Must not be called on the client's thread, which would wait for itself.
    thread_->wait();
    thread_.reset();
}

} // namespace sorv
