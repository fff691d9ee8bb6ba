/*
 * Drives the process-wide analytics functions from start to quit against a loopback server, then
 * checks which events arrived and in what order.
 */
#include "analytics/Analytics.h"
#include "analytics/AnalyticsClient.h"

#include "IngestedEvents.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

namespace sorv {
namespace {

// The process's own session and client, configured through the environment as a user would.
TEST(Analytics, StartThenHeartbeatReachALoopbackHost) {
    QTemporaryDir home;
    // Set before the first analytics call, so settings and data go to an empty temporary folder;
    // that makes first_launch true below.
    qputenv("XDG_CONFIG_HOME", (home.path() + "/config").toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + "/data").toUtf8());
    test::HttpTestServer server;
    test::acceptBatches(server);
    qputenv("SORV_ANALYTICS_TOKEN", "phc_shared_test");
    qputenv("SORV_ANALYTICS_HOST", QByteArray::fromStdString(server.origin()));

    Analytics::start();
    Analytics::setHeartbeatInfo([] { return Analytics::heartbeatProperties(2, 80, 65.5, 0); });
    AnalyticsClient::shared().capture("heartbeat", Analytics::heartbeatInfo());
    Analytics::appQuit();
    const bool delivered = test::waitForAcceptedEvent(server, "app_quit");

    // Cleared before the assertion, which returns from the test on failure and would leave the
    // variables set for later tests in the same process.
    for (const char* name :
         {"SORV_ANALYTICS_TOKEN", "SORV_ANALYTICS_HOST", "XDG_CONFIG_HOME", "XDG_DATA_HOME"}) {
        qunsetenv(name);
    }
    ASSERT_TRUE(delivered);
    const auto events = test::acceptedEvents(server);
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0]["event"], "app_launched");
    EXPECT_EQ(events[0]["properties"]["first_launch"], true);
    EXPECT_EQ(events[0]["properties"]["login_item_status"], "not_registered");
    EXPECT_EQ(events[1]["event"], "heartbeat");
    // The fraction is cut off: 65.5 arrives as 65.
    EXPECT_EQ(events[1]["properties"]["ram_threshold"], 65);
    EXPECT_EQ(events[1]["properties"]["popover_opens_total"], 2);
    EXPECT_EQ(events[2]["event"], "app_quit");
    // These properties are registered at start, so the heartbeat and the quit carry them as well
    // as the launch.
    for (const auto& event : events) {
        EXPECT_TRUE(event["properties"]["arch"].is_string());
        EXPECT_FALSE(event["properties"]["arch"].get<std::string>().empty());
        EXPECT_TRUE(event["properties"]["memory_gb"].is_number_integer());
        EXPECT_EQ(event["properties"]["app_version"], "dev");
    }
}

} // namespace
} // namespace sorv
