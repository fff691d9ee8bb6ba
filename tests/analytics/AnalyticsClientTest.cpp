#include "analytics/AnalyticsClient.h"

#include "IngestedEvents.h"
#include "common/FileSizeLimit.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <iostream>
#include <mutex>
#include <set>
#include <thread>

namespace sorv {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;

constexpr const char* token = "phc_test_token_4711";

class AnalyticsClientTest : public ::testing::Test {
protected:
    AnalyticsClient::Options options() const {
        AnalyticsClient::Options o;
        o.dataFolder = folder.path().toStdString();
        o.sendDelay = 1h; // nothing leaves before a flush
        o.firstRetryDelay = 20ms;
        o.maxRetryDelay = 100ms;
        return o;
    }
    AnalyticsConfiguration configuration(std::string withToken = token) const {
        AnalyticsConfiguration c;
        c.token = std::move(withToken);
        c.ingestHost = server.origin();
        return c;
    }
    std::vector<std::string> names() const {
        std::vector<std::string> out;
        for (const Json& event : test::acceptedEvents(server)) {
            out.push_back(event["event"]);
        }
        return out;
    }

    // Once the client has taken the host's answer to its last batch, its queue file holds nothing. (A batch
    // whose answer comes after the client has ended is sent again at the next launch.)
    bool waitUntilQueueFileEmpty() const {
        return QTest::qWaitFor([&] { return QFileInfo(folder.filePath("analytics-queue.log")).size() == 0; },
                               15'000);
    }

    void SetUp() override { test::acceptBatches(server); }

    QTemporaryDir folder;
    test::HttpTestServer server;
};

TEST_F(AnalyticsClientTest, BatchCarriesSuperPropertiesWithExactNamesAndTypes) {
    AnalyticsClient client(options());
    client.configure(configuration());
    client.registerSuperProperties(
        {{"app_version", std::string("1.2.0")}, {"cpu_cores", std::int64_t{8}}, {"is_owner", true}});
    client.capture(
        "process_paused",
        {{"metric", std::string("ram")}, {"big", std::int64_t{9'007'199'254'740'993}}, {"is_app", false}});
    client.capture("app_quit", {{"session_seconds", std::int64_t{12}}, {"cpu_cores", std::int64_t{2}}});
    client.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_quit"));

    ASSERT_EQ(server.requests().size(), 1u); // one batch
    const auto& request = server.requests()[0];
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, "/ingest");
    EXPECT_EQ(request.json["api_key"], token);

    const auto events = test::acceptedEvents(server);
    ASSERT_EQ(events.size(), 2u);
    const Json& paused = events[0]["properties"];
    EXPECT_EQ(events[0]["event"], "process_paused");
    EXPECT_TRUE(paused["metric"].is_string());
    EXPECT_TRUE(paused["big"].is_number_integer());
    EXPECT_EQ(paused["big"].get<std::int64_t>(), 9'007'199'254'740'993);
    EXPECT_TRUE(paused["is_app"].is_boolean());
    EXPECT_EQ(paused["app_version"], "1.2.0");
    EXPECT_EQ(paused["cpu_cores"], 8);
    EXPECT_EQ(paused["is_owner"], true);
    EXPECT_EQ(events[0]["distinct_id"], client.distinctId());

    // The event's own value wins over a super property of the same key.
    EXPECT_EQ(events[1]["event"], "app_quit");
    EXPECT_EQ(events[1]["properties"]["cpu_cores"], 2);
    EXPECT_NE(events[0]["uuid"], events[1]["uuid"]);
}

TEST_F(AnalyticsClientTest, QueueSuperPropertiesAndIdentityOutliveARestart) {
    std::string id;
    {
        AnalyticsClient first(options());
        first.configure(configuration());
        first.registerSuperProperties({{"arch", std::string("x86_64")}, {"stale", true}});
        first.unregisterSuperProperty("stale");
        first.identify("owner", {{"is_owner", true}});
        first.capture("app_launched", {{"first_launch", true}});
        first.capture("heartbeat");
        id = first.distinctId();
    } // ends without any flush
    EXPECT_TRUE(server.requests().empty());

    AnalyticsClient second(options());
    second.configure(configuration());
    EXPECT_EQ(second.distinctId(), "owner");
    second.capture("app_quit");
    second.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_quit"));

    EXPECT_EQ(names(), (std::vector<std::string>{"$identify", "app_launched", "heartbeat", "app_quit"}));
    for (const Json& event : test::acceptedEvents(server)) {
        EXPECT_EQ(event["distinct_id"], "owner");
        EXPECT_EQ(event["properties"]["arch"], "x86_64");
        EXPECT_FALSE(event["properties"].contains("stale"));
    }
    EXPECT_EQ(test::acceptedEvents(server)[0]["properties"]["$set"]["is_owner"], true);
    EXPECT_EQ(id, "owner");
}

// The termination signals end the process with exit() right after "app_quit" and a flush.
TEST_F(AnalyticsClientTest, EventsCapturedRightBeforeExitAreKeptForTheNextLaunch) {
    const AnalyticsClient::Options kept = options();
    AnalyticsConfiguration unreachable = configuration();
    unreachable.ingestHost = "http://127.0.0.1:9";
    EXPECT_EXIT(
        {
            static AnalyticsClient client(kept);
            client.configure(unreachable);
            client.capture("app_quit", {{"session_seconds", std::int64_t{5}}});
            client.flush();
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");

    AnalyticsClient next(options());
    next.configure(configuration());
    next.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_quit"));
    EXPECT_EQ(test::acceptedEvents(server).at(0)["properties"]["session_seconds"], 5);
}

TEST_F(AnalyticsClientTest, FailedBatchIsSentAgainLater) {
    server.answerNext({500, 503});
    AnalyticsClient client(options());
    client.configure(configuration());
    client.capture("app_hang", {{"hang_seconds", std::int64_t{2}}});
    client.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_hang"));

    ASSERT_EQ(server.requests().size(), 3u);
    const Json& first = server.requests()[0].json["batch"][0];
    const Json& last = server.requests()[2].json["batch"][0];
    EXPECT_EQ(first["uuid"], last["uuid"]);
    EXPECT_EQ(test::acceptedEvents(server).size(), 1u);
}

TEST_F(AnalyticsClientTest, BatchTheServerRefusesIsDroppedAndTheRestGoesOn) {
    server.answerNext({400});
    AnalyticsClient client(options());
    client.configure(configuration());
    client.capture("refused");
    client.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 1; }, 15'000));

    client.capture("accepted");
    client.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "accepted"));
    EXPECT_EQ(names(), std::vector<std::string>{"accepted"});
}

TEST_F(AnalyticsClientTest, WithoutTokenNothingIsQueuedOrSent) {
    AnalyticsClient client(options());
    client.configure(configuration(""));
    EXPECT_FALSE(client.isActive());
    client.registerSuperProperties({{"arch", std::string("x86_64")}});
    client.capture("app_launched");
    client.flush();
    QTest::qWait(300);
    EXPECT_TRUE(server.requests().empty());
    EXPECT_TRUE(QDir(folder.path()).entryList(QDir::Files).isEmpty());
}

TEST_F(AnalyticsClientTest, CapturesFromTwoThreadsLoseNothing) {
    AnalyticsClient client(options());
    client.configure(configuration());
    constexpr int perThread = 300;
    auto produce = [&client](std::int64_t thread) {
        for (std::int64_t i = 0; i < perThread; ++i) {
            client.capture("ui_action", {{"thread", thread}, {"index", i}});
        }
    };
    std::thread a(produce, 1);
    std::thread b(produce, 2);
    a.join();
    b.join();
    client.capture("done");
    client.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "done"));

    std::set<std::pair<std::int64_t, std::int64_t>> seen;
    for (const Json& event : test::acceptedEvents(server)) {
        if (event["event"] == "ui_action") {
            EXPECT_TRUE(seen.emplace(event["properties"]["thread"], event["properties"]["index"]).second);
        }
    }
    EXPECT_EQ(seen.size(), 2u * perThread);
}

TEST_F(AnalyticsClientTest, TokenNeverReachesTheLog) {
    static std::mutex mutex;
    static std::string logged;
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& text) {
            const std::lock_guard lock(mutex);
            logged += text.toStdString() + "\n";
        });
    server.answerNext({500, 401});
    {
        AnalyticsClient client(options());
        client.configure(configuration());
        client.capture("app_launched");
        client.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() == 2; }, 15'000));
        AnalyticsClient unusable(options());
        AnalyticsConfiguration plain = configuration();
        plain.ingestHost = "http://analytics.example.com";
        unusable.configure(plain);
    }
    qInstallMessageHandler(previous);
    const std::lock_guard lock(mutex);
    EXPECT_FALSE(logged.empty());
    EXPECT_EQ(logged.find(token), std::string::npos) << logged;
}

TEST_F(AnalyticsClientTest, ReconfiguringStopsTheOldSenderAndWithoutTokenNothingIsSent) {
    AnalyticsClient client(options());
    client.configure(configuration());
    client.capture("before");
    client.configure(configuration(""));
    EXPECT_FALSE(client.isActive());
    client.capture("while_off");
    client.flush();

    client.configure(configuration());
    client.configure(configuration());
    EXPECT_TRUE(client.isActive());
    client.capture("after");
    client.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "after"));

    EXPECT_EQ(names(), (std::vector<std::string>{"before", "after"}));
    for (const auto& request : server.requests()) {
        EXPECT_EQ(request.json["api_key"], token);
    }
}

// The queue file an earlier version left, one JSON array, is sent and then gives way to the new file.
TEST_F(AnalyticsClientTest, QueueOfAnEarlierVersionIsSentOnce) {
    const QString legacy = folder.filePath("analytics-queue.json");
    {
        QFile file(legacy);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(
            R"([{"uuid":"u1","event":"app_launched","distinct_id":"d","timestamp":"t","properties":{}},)"
            R"({"uuid":"u2","properties":{}},)"
            R"({"uuid":"u3","event":"app_quit","distinct_id":"d","timestamp":"t","properties":{"x":1}}])");
    }
    {
        AnalyticsClient client(options());
        client.configure(configuration());
        client.flush();
        ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_quit"));
        ASSERT_TRUE(waitUntilQueueFileEmpty());
    }
    EXPECT_FALSE(QFile::exists(legacy));
    AnalyticsClient next(options());
    next.configure(configuration());
    next.capture("heartbeat");
    next.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "heartbeat"));
    EXPECT_EQ(names(), (std::vector<std::string>{"app_launched", "app_quit", "heartbeat"}));
    EXPECT_EQ(test::acceptedEvents(server)[1]["properties"]["x"], 1);
}

// Sent events are not sent again after a restart, and a last line cut short by a crash costs only itself.
TEST_F(AnalyticsClientTest, RestartsSendWhatWasLeftOnceEvenAfterACutLine) {
    AnalyticsClient::Options o = options();
    o.batchSize = 2;
    server.answerNext({200, 503, 503, 503, 503});
    {
        AnalyticsClient first(o);
        first.configure(configuration());
        first.capture("a");
        first.capture("b");
        first.capture("c");
        first.flush();
        ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests().size() >= 2; }, 15'000));
    }
    {
        QFile log(folder.filePath("analytics-queue.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly | QIODevice::Append));
        log.write(R"({"seq":99,"event":{"uuid":"cut","eve)");
    }
    // A line cut short is what a crash leaves, not damage: the log is not set aside for it.
    testing::internal::CaptureStderr();
    {
        AnalyticsClient second(o);
        second.configure(configuration());
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_FALSE(QFile::exists(folder.filePath("analytics-queue.log.damaged")));
        second.capture("d");
        second.flush();
        ASSERT_TRUE(test::waitForAcceptedEvent(server, "d"));
        ASSERT_TRUE(waitUntilQueueFileEmpty());
    }
    AnalyticsClient third(o);
    third.configure(configuration());
    third.capture("e");
    third.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "e"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
}

// A log whose last line a crash cut short is written anew at the client's first chance. While that cannot
// be done (a full disk, stood in for by a file size limit) the log stays as it was, and the next launch
// sends its events.
TEST_F(AnalyticsClientTest, LogThatCannotBeWrittenAnewIsLeftAsItWas) {
    const QString path = folder.filePath("analytics-queue.log");
    const QByteArray log = R"({"seq":1,"event":{"uuid":"u1","event":"a","properties":{}}})"
                           "\n"
                           R"({"seq":2,"event":{"uuid":"u2","event":"b","properties":{}}})"
                           "\n"
                           R"({"seq":3,"event":{"uuid":"cut","eve)";
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(log);
    }
    {
        const test::FileSizeLimit limit(64);
        AnalyticsClient client(options());
        client.configure(configuration());
    } // its thread writes the log once more as it ends
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), log);

    AnalyticsClient next(options());
    next.configure(configuration());
    next.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "b"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b"}));
}

// JSON nested far deeper than any file of the client, as damage or malice may leave it in any of the
// three files: the client starts without what that file held, keeps the file beside itself with one
// line on stderr, and works on.
TEST_F(AnalyticsClientTest, FileNestedDeepIsSetAsideAndTheClientStartsWithoutIt) {
    const std::string deep = std::string(300'000, '[') + std::string(300'000, ']');
    const std::string event =
        R"({"uuid":"u1","event":"old","distinct_id":"d","timestamp":"t","properties":{}})";
    const struct {
        const char* file;
        std::string text;
    } cases[] = {
        {"analytics-state.json", R"({"distinct_id":"kept","super_properties":{"deep":)" + deep + "}}"},
        {"analytics-queue.json", "[" + event + "," + deep + "]"},
        {"analytics-queue.log",
         R"({"seq":1,"event":)" + event + "}\n" + R"({"seq":2,"event":)" + deep + "}\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        QDir(folder.path()).removeRecursively();
        QDir().mkpath(folder.path());
        const QString path = folder.filePath(c.file);
        {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(c.text.data(), static_cast<qint64>(c.text.size()));
        }
        testing::internal::CaptureStderr();
        AnalyticsClient client(options());
        client.configure(configuration());
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        EXPECT_NE(said.find(path.toStdString() + ".damaged"), std::string::npos) << said;
        QFile aside(path + ".damaged");
        ASSERT_TRUE(aside.open(QIODevice::ReadOnly));
        EXPECT_EQ(aside.size(), static_cast<qint64>(c.text.size()));

        EXPECT_NE(client.distinctId(), "kept");
        client.capture(c.file);
        client.flush();
        ASSERT_TRUE(test::waitForAcceptedEvent(server, c.file));
    }
    EXPECT_EQ(names(), (std::vector<std::string>{"analytics-state.json", "analytics-queue.json",
                                                 "analytics-queue.log"}));
}

// Lines of the log that are no event (other than a last line cut short) make it damaged: it is kept
// aside, and the events it held are sent all the same, once.
TEST_F(AnalyticsClientTest, LogWithDamagedLinesIsSetAsideAndItsEventsAreSent) {
    const QString path = folder.filePath("analytics-queue.log");
    {
        QFile log(path);
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        log.write(R"({"seq":1,"event":{"uuid":"u1","event":"a","properties":{}}})"
                  "\nnot an event\n"
                  R"({"seq":2,"event":{"uuid":"u2","event":"b","properties":{}}})"
                  "\n");
    }
    testing::internal::CaptureStderr();
    {
        AnalyticsClient client(options());
        client.configure(configuration());
        EXPECT_NE(testing::internal::GetCapturedStderr().find("1 of its lines"), std::string::npos);
        EXPECT_TRUE(QFile::exists(path + ".damaged"));
        client.flush();
        ASSERT_TRUE(test::waitForAcceptedEvent(server, "b"));
        ASSERT_TRUE(waitUntilQueueFileEmpty());
    }
    AnalyticsClient next(options());
    next.configure(configuration());
    next.capture("c");
    next.flush();
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "c"));
    EXPECT_EQ(names(), (std::vector<std::string>{"a", "b", "c"}));
}

// What this process has handed to write(2) and its kin so far: the queue's files, but also the requests.
std::uint64_t bytesWrittenByThisProcess() {
    QFile io("/proc/self/io");
    if (!io.open(QIODevice::ReadOnly)) {
        return 0;
    }
    for (const QByteArray& line : io.readAll().split('\n')) {
        if (line.startsWith("wchar:")) {
            return line.mid(6).trimmed().toULongLong();
        }
    }
    return 0;
}

// A long time offline leaves a large queue behind. Draining it writes about as much as it holds, not a
// rewrite per batch, while captures on this thread go on and lose nothing.
TEST_F(AnalyticsClientTest, LargeQueueDrainsOnceWithWritesInProportionWhileCapturesGoOn) {
    constexpr int queued = 10'000;
    {
        // The queue as an earlier version left it: one JSON array.
        Json events = Json::array();
        for (int i = 0; i < queued; ++i) {
            events.push_back({{"uuid", "offline-" + std::to_string(i)},
                              {"event", "offline_event"},
                              {"distinct_id", "7f1d0c52-3a6b-4c1e-9f0e-2b8d5a4c6e10"},
                              {"timestamp", "2026-12-01T10:00:00.000Z"},
                              {"properties",
                               {{"index", i},
                                {"app_version", "1.2.0"},
                                {"os_version", "Debian GNU/Linux 12 (bookworm)"},
                                {"arch", "x86_64"},
                                {"cpu_cores", 8},
                                {"is_owner", false},
                                {"locale", "en_GB"},
                                {"screen", "2560x1440@2"},
                                {"session_seconds", 3600 + i}}}});
        }
        QFile file(folder.filePath("analytics-queue.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::fromStdString(events.dump()));
    }
    const std::uint64_t queueBytes = QFileInfo(folder.filePath("analytics-queue.json")).size();
    AnalyticsClient::Options o = options();
    o.maxQueued = 2 * queued; // nothing here is old enough to give way
    AnalyticsClient client(o);
    const std::uint64_t writtenBefore = bytesWrittenByThisProcess();
    client.configure(configuration());
    client.flush();

    std::int64_t captured = 0;
    std::chrono::steady_clock::duration longest{};
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        const auto start = std::chrono::steady_clock::now();
        client.capture("during_drain", {{"index", captured}});
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
        ++captured;
    });
    ticker.start(1ms);
    const auto arrived = [&](const std::string& name) {
        std::size_t n = 0;
        for (const auto& request : server.requests()) {
            if (request.json.is_object() && request.json.contains("batch")) {
                for (const Json& event : request.json["batch"]) {
                    n += event.value("event", "") == name ? 1 : 0;
                }
            }
        }
        return n;
    };
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived("offline_event") >= queued; }, 300'000));
    ticker.stop();
    client.capture("drained");
    client.flush();
    ASSERT_TRUE(QTest::qWaitFor([&] { return arrived("drained") > 0; }, 15'000));
    const std::uint64_t written = bytesWrittenByThisProcess() - writtenBefore;

    std::set<std::string> offline;
    std::set<std::int64_t> during;
    for (const Json& event : test::acceptedEvents(server)) {
        if (event["event"] == "offline_event") {
            EXPECT_TRUE(offline.insert(event["uuid"].get<std::string>()).second) << event["uuid"];
        } else if (event["event"] == "during_drain") {
            EXPECT_TRUE(during.insert(event["properties"]["index"].get<std::int64_t>()).second);
        }
    }
    EXPECT_EQ(offline.size(), static_cast<std::size_t>(queued));
    EXPECT_EQ(during.size(), static_cast<std::size_t>(captured));

    // Measured for the record only: a figure of this machine's moment.
    std::cout << "[ figures  ] queue " << queueBytes << " bytes; written while draining " << written
              << " bytes (queue files and requests); " << captured << " captures, the longest "
              << std::chrono::duration_cast<std::chrono::microseconds>(longest).count() << " us\n";
    // The events go out once over the network and are logged about once; a rewrite per batch would be
    // a hundred times the queue.
    EXPECT_LT(written, 6 * queueBytes);
}

TEST(AnalyticsIngestUrl, AcceptsTlsAndLoopbackOnly) {
    struct Case {
        const char* host;
        const char* url; // empty: refused
    };
    const Case cases[] = {
        {"ingest.example.com", "https://ingest.example.com/ingest"},
        {"https://ingest.example.com:8443/somewhere?x=1", "https://ingest.example.com:8443/ingest"},
        {"  eu.ingest.example.com ", "https://eu.ingest.example.com/ingest"},
        {"http://ingest.example.com", ""},
        {"http://10.0.0.1:8080", ""},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000/ingest"},
        {"http://127.8.9.10", "http://127.8.9.10/ingest"},
        {"http://[::1]:8080", "http://[::1]:8080/ingest"},
        {"http://localhost:9", "http://localhost:9/ingest"},
        {"ftp://ingest.example.com", ""},
        {"https://user:secret@ingest.example.com", ""},
        {"", ""},
    };
    for (const Case& c : cases) {
        const auto url = AnalyticsClient::ingestUrl(c.host);
        EXPECT_EQ(url ? url->toString().toStdString() : std::string(), c.url) << c.host;
    }
}

} // namespace
} // namespace sorv
