#include "app/analytics/AnalyticsClient.h"

#include "IngestedEvents.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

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
