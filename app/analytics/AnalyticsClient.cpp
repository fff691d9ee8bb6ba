/*
 * Queues usage events in memory, keeps them on disk and posts them in batches as JSON from a
 * thread of its own. Callers change the queue and the identity in Shared under its mutex; wake()
 * then posts a call to Sender, which writes what is dirty and sends at once or after a delay. A
 * sent event stays queued until the server has taken or refused it, so a failed request can be
 * repeated. capture() records nothing until configure() has succeeded; stop() ends the thread, and
 * Sender saves what is left.
 */
#include "app/analytics/AnalyticsClient.h"

#include "platform/DataFolder.h"

#include <nlohmann/json.hpp>

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QHostAddress>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSaveFile>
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

constexpr const char* queueFileName = "analytics-queue.json";
constexpr const char* stateFileName = "analytics-state.json";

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

// Values of other kinds than the three an event may carry are left out.
AnalyticsProperties fromJson(const Json& object) {
    AnalyticsProperties properties;
    if (!object.is_object()) {
        return properties;
    }
    for (const auto& [key, value] : object.items()) {
        if (value.is_string()) {
            properties[key] = value.get<std::string>();
        } else if (value.is_boolean()) {
            properties[key] = value.get<bool>();
        } else if (value.is_number_unsigned()) {
            // Non-negative integers are parsed as unsigned, and is_number_integer() holds for them
            // too, so they are caught here first. One above the int64 maximum is left out rather
            // than turned negative.
            if (value.get<std::uint64_t>() <=
                static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                properties[key] = static_cast<std::int64_t>(value.get<std::uint64_t>());
            }
        } else if (value.is_number_integer()) {
            properties[key] = value.get<std::int64_t>();
        }
    }
    return properties;
}

Json readJsonFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return Json();
    }
    const QByteArray text = file.readAll();
    Json parsed = Json::parse(text.constBegin(), text.constEnd(), nullptr, false);
    return parsed.is_discarded() ? Json() : parsed;
}

// QSaveFile writes to a temporary file that replaces the old one only in commit(), so a failure on
// the way leaves the last good copy. commit() also reports an earlier failed write.
bool writeJsonFile(const QString& path, const std::string& text) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return false;
    }
    file.write(text.data(), static_cast<qint64>(text.size()));
    return file.commit();
}

bool isLoopbackHost(const QString& host) {
    if (host.compare("localhost", Qt::CaseInsensitive) == 0) {
        return true;
    }
    const QHostAddress address(host);
    return !address.isNull() && address.isLoopback();
}

} // namespace

// The state that the callers' threads and the client's thread share, guarded by the mutex. Both
// sides hold it by shared_ptr, so it outlives whichever ends first.
struct AnalyticsClient::Shared {
    struct Entry {
        std::uint64_t sequence = 0;
        Json event;
    };

    mutable std::mutex mutex;
    bool active = false;
    std::string token;
    QUrl url;
    std::deque<Entry> queue;
    // Numbers the entries in queue order, so that finished() can tell which of them a batch
    // covered.
    std::uint64_t nextSequence = 1;
    bool queueDirty = false;
    bool stateDirty = false;
    AnalyticsProperties superProperties;
    std::string distinctId = newIdentifier();
    Sender* sender = nullptr; // set while the client's thread runs
    bool wakePending = false;

    // With the mutex held.
    void enqueue(Json event, std::size_t maxQueued) {
        queue.push_back({nextSequence++, std::move(event)});
        // When the queue is full, the oldest events give way: with room for 3 and 1, 2, 3 queued,
        // adding 4 leaves 2, 3, 4.
        while (queue.size() > maxQueued) {
            queue.pop_front();
        }
        queueDirty = true;
    }
};

// Persists the queue and the identity, and sends batches, on the client's thread.
class AnalyticsClient::Sender final : public QObject {
public:
    Sender(std::shared_ptr<Shared> shared, Options options, QString folder)
        : shared_(std::move(shared)), options_(std::move(options)), folder_(std::move(folder)),
          sendTimer_(new QTimer(this)), retryTimer_(new QTimer(this)) {
        sendTimer_->setSingleShot(true);
        retryTimer_->setSingleShot(true);
        connect(sendTimer_, &QTimer::timeout, this, [this] { send(); });
        // The failed batch is still queued; after the pause the whole backlog is sent, one batch
        // after another.
        connect(retryTimer_, &QTimer::timeout, this, [this] {
            draining_ = true;
            send();
        });
    }

    // Runs on the client's thread as it finishes: whatever was not sent is kept for the next launch.
    ~Sender() override { persist(); }

    // wakePending is cleared under the lock that reads the size, so a later change posts a new
    // call. A full batch is sent at once; a smaller one starts the delay, unless a timer or
    // request already under way will lead to the next send.
    void wake() {
        std::size_t queued = 0;
        {
            const std::lock_guard lock(shared_->mutex);
            shared_->wakePending = false;
            queued = shared_->queue.size();
        }
        persist();
        if (queued >= options_.batchSize) {
            send();
        } else if (queued > 0 && !sendTimer_->isActive() && !inFlight_ && !retryTimer_->isActive()) {
            sendTimer_->start(options_.sendDelay);
        }
    }

    // Sends batch after batch without the delay. If a request is in flight, send() returns, but
    // draining_ stays set and finished() goes on from there.
    void flush() {
        persist();
        draining_ = true;
        send();
    }

private:
    // Builds the texts under the lock but writes the files after it, so that the disk does not
    // hold up callers. The flags are cleared before the write: a change during it sets them again,
    // and markDirty() restores them when the write fails.
    void persist() {
        if (folder_.isEmpty()) {
            return;
        }
        std::optional<std::string> queueText;
        std::optional<std::string> stateText;
        {
            const std::lock_guard lock(shared_->mutex);
            if (shared_->queueDirty) {
                Json events = Json::array();
                for (const auto& entry : shared_->queue) {
                    events.push_back(entry.event);
                }
                queueText = events.dump();
                shared_->queueDirty = false;
            }
            if (shared_->stateDirty) {
                stateText = Json{{"distinct_id", shared_->distinctId},
                                 {"super_properties", toJson(shared_->superProperties)}}
                                .dump();
                shared_->stateDirty = false;
            }
        }
        if (queueText && !writeJsonFile(folder_ + "/" + queueFileName, *queueText)) {
            markDirty(&Shared::queueDirty);
        }
        if (stateText && !writeJsonFile(folder_ + "/" + stateFileName, *stateText)) {
            markDirty(&Shared::stateDirty);
        }
    }

    void markDirty(bool Shared::*flag) {
        const std::lock_guard lock(shared_->mutex);
        (*shared_).*flag = true;
    }

    // Runs one request at a time, and none during a retry pause. The batch is copied from the
    // front of the queue, not taken out, so that its events survive a failure or a shutdown before
    // the answer.
    void send() {
        if (inFlight_ || retryTimer_->isActive()) {
            return;
        }
        Json batch = Json::array();
        std::uint64_t lastSequence = 0;
        std::string token;
        QUrl url;
        {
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
        // Created on first use so that it belongs to the client's thread; Sender's constructor
        // still runs on the thread that calls configure().
        if (network_ == nullptr) {
            network_ = new QNetworkAccessManager(this);
        }
        QNetworkRequest request(url);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        // A redirect would carry the token elsewhere.
        request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
        // A request on which no data moves for this long is aborted and ends in finished() as an
        // error; a stalled one would otherwise keep inFlight_ set and hold back later batches.
        request.setTransferTimeout(static_cast<int>(options_.requestTimeout.count()));
        const std::string body =
            Json{{"api_key", token}, {"sent_at", timestampNow()}, {"batch", std::move(batch)}}.dump();
        QNetworkReply* reply =
            network_->post(request, QByteArray(body.data(), static_cast<qsizetype>(body.size())));
        inFlight_ = true;
        connect(reply, &QNetworkReply::finished, this, [this, reply, lastSequence] {
            reply->deleteLater();
            finished(*reply, lastSequence);
        });
    }

    void finished(QNetworkReply& reply, std::uint64_t lastSequence) {
        inFlight_ = false;
        // Without an HTTP answer the status is 0, which counts as neither delivered nor refused
        // and is tried again, as are redirects, 5xx, 408 and 429.
        const int status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        const bool delivered = reply.error() == QNetworkReply::NoError && status >= 200 && status < 300;
        // The server will never take a batch it refused as malformed or unauthorised.
        const bool refused = status >= 400 && status < 500 && status != 408 && status != 429;
        if (!delivered && !refused) {
            ++failures_;
            // The pause doubles with each failure in a row: the factor is 1, 2, 4 for the first
            // three and stops at 1048576 from the 21st on. maxRetryDelay caps the result.
            const std::chrono::milliseconds delay = std::min<std::chrono::milliseconds>(
                options_.maxRetryDelay, options_.firstRetryDelay * (1LL << std::min(failures_ - 1, 20)));
            qCInfo(analyticsLog) << "sending failed, status" << status << reply.error() << "; retrying in"
                                 << delay.count() << "ms";
            retryTimer_->start(delay);
            return;
        }
        if (refused) {
            qCWarning(analyticsLog) << "the ingestion host refused a batch with status" << status;
        }
        failures_ = 0;
        std::size_t remaining = 0;
        {
            const std::lock_guard lock(shared_->mutex);
            // Removes by number, not by count, as enqueue() may have dropped entries from the
            // front meanwhile: if the batch covered 1 to 20 and 1 to 5 are gone, this takes 6 to
            // 20 and leaves 21.
            while (!shared_->queue.empty() && shared_->queue.front().sequence <= lastSequence) {
                shared_->queue.pop_front();
            }
            shared_->queueDirty = true;
            remaining = shared_->queue.size();
        }
        persist();
        if (remaining == 0) {
            draining_ = false;
        } else if (draining_ || remaining >= options_.batchSize) {
            send();
        } else {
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

// Gives nothing for blank text, a URL with user information, or plain http to a host that is not
// loopback. Without a scheme https is assumed. The port stays, while path, query and fragment are
// replaced: localhost:8000/x?y=1 becomes https on port 8000 with the path /ingest.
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
    if (scheme != "https" && !(scheme == "http" && isLoopbackHost(url.host()))) {
        return std::nullopt;
    }
    url.setPath("/ingest");
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

// Without a token or a usable host, recording is turned off. The first usable configuration loads
// the files and starts the thread; while active, another one just replaces token and URL, which
// send() reads anew for each batch.
void AnalyticsClient::configure(const AnalyticsConfiguration& configuration) {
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
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->token = configuration.token;
        shared_->url = *url;
        if (shared_->active) {
            return;
        }
        shared_->active = true;
    }
    if (!folder.isEmpty()) {
        const Json state = readJsonFile(folder + "/" + stateFileName);
        const Json events = readJsonFile(folder + "/" + queueFileName);
        const std::lock_guard lock(shared_->mutex);
        // A stored identity replaces the random one Shared was made with. If there is none, the
        // random one is marked for saving, so that it lasts beyond this run.
        if (state.is_object()) {
            if (const auto id = state.find("distinct_id");
                id != state.end() && id->is_string() && !id->get<std::string>().empty()) {
                shared_->distinctId = id->get<std::string>();
            } else {
                shared_->stateDirty = true;
            }
            if (const auto stored = state.find("super_properties"); stored != state.end()) {
                // Properties already set in this run win over stored ones of the same name.
                AnalyticsProperties merged = fromJson(*stored);
                for (const auto& [key, value] : shared_->superProperties) {
                    merged[key] = value;
                }
                shared_->superProperties = std::move(merged);
            }
        } else {
            shared_->stateDirty = true;
        }
        // Stored events go ahead of those queued in this run, and entries without a text event
        // name are skipped. The 0 is a filler, as enqueue() numbers them all afresh.
        std::deque<Shared::Entry> kept;
        if (events.is_array()) {
            for (const Json& event : events) {
                if (event.is_object() && event.contains("event") && event["event"].is_string()) {
                    kept.push_back({0, event});
                }
            }
        }
        for (auto& entry : shared_->queue) {
            kept.push_back(std::move(entry));
        }
        shared_->queue.clear();
        for (auto& entry : kept) {
            shared_->enqueue(std::move(entry.event), options_.maxQueued);
        }
        shared_->queueDirty = false;
    }

    thread_ = std::make_unique<QThread>();
    thread_->setObjectName("sorv.analytics");
    // Has no parent, since an object with one cannot be moved to another thread. The deleteLater()
    // tied to `finished` deletes it on its own thread instead.
    auto* sender = new Sender(shared_, options_, folder);
    sender->moveToThread(thread_.get());
    QObject::connect(thread_.get(), &QThread::finished, sender, &QObject::deleteLater);
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->sender = sender;
    }
    thread_->start();
    wake();
}

bool AnalyticsClient::isActive() const {
    const std::lock_guard lock(shared_->mutex);
    return shared_->active;
}

// Works before configure() too: the values then stay in memory, and the state is marked for saving
// only while active. The inner scope ends the lock before wake() takes it again.
void AnalyticsClient::registerSuperProperties(const AnalyticsProperties& properties) {
    {
        const std::lock_guard lock(shared_->mutex);
        for (const auto& [key, value] : properties) {
            shared_->superProperties[key] = value;
        }
        shared_->stateDirty = shared_->stateDirty || shared_->active;
    }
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

// An empty identity is ignored; while inactive, the new one is kept in memory and no event is
// queued. Swap and event share one lock, so no capture() on another thread can queue an event
// under the new identity ahead of $identify.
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

// While inactive the event is dropped, not kept for later. Its own properties replace super
// properties of the same name, and the time is taken here, as sending may come much later.
void AnalyticsClient::capture(const std::string& event, const AnalyticsProperties& properties) {
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->active) {
            return;
        }
        Json merged = toJson(shared_->superProperties);
        for (const auto& [key, value] : properties) {
            merged[key] = std::visit([](const auto& v) { return Json(v); }, value);
        }
        shared_->enqueue(Json{{"uuid", newIdentifier()},
                              {"event", event},
                              {"distinct_id", shared_->distinctId},
                              {"timestamp", timestampNow()},
                              {"properties", std::move(merged)}},
                         options_.maxQueued);
    }
    wake();
}

// Returns without waiting for the sending. The mutex is held so that stop() cannot clear the
// pointer and have the sender deleted between the check and the post.
void AnalyticsClient::flush() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->sender != nullptr) {
        QMetaObject::invokeMethod(shared_->sender, &Sender::flush, Qt::QueuedConnection);
    }
}

// Must be called without the mutex, which is not recursive. A burst of 100 events posts a single
// call as long as the client's thread has not begun it.
void AnalyticsClient::wake() {
    const std::lock_guard lock(shared_->mutex);
    if (shared_->sender != nullptr && !shared_->wakePending) {
        shared_->wakePending = true;
        QMetaObject::invokeMethod(shared_->sender, &Sender::wake, Qt::QueuedConnection);
    }
}

// Clears the pointer first, so that no call is posted to a sender about to go. wait() returns once
// the sender has been deleted and has tried to save the rest. A second call finds no thread and
// does nothing.
void AnalyticsClient::stop() {
    if (!thread_) {
        return;
    }
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->sender = nullptr;
    }
    thread_->quit();
    thread_->wait();
    thread_.reset();
}

} // namespace sorv
