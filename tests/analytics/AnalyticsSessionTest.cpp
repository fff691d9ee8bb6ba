/*
 * Runs an analytics session against a real client and a loopback HTTP server, then checks the JSON
 * that the server accepted. SessionRig builds client and session on first use, so a test sets up
 * settings, environment and host values before it first calls session(). Calls on the session then
 * become events in the client's queue, which delivered() or appQuit() flushes to the server. Table
 * tests with a rig make a new one for each row, so settings and alert times cannot leak between
 * rows. The last test uses a client of its own to see events leave without a flush.
 */
#include "analytics/AnalyticsSession.h"

#include "analytics/Analytics.h"
#include "platform/UserDefaults.h"

#include "IngestedEvents.h"
#include "common/ManualClock.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QTest>

#include <map>

namespace sorv {
namespace {

using Json = nlohmann::json;
using namespace std::chrono_literals;
using platform::LoginItemStatus;

constexpr double gibibyte = 1024.0 * 1024.0 * 1024.0;

// A session on a real client, a real settings file and a loopback ingestion server; the clock
// moves only when a test steps it.
struct SessionRig {
    // Members are built in declaration order, and folder is declared before defaults, so the
    // temporary path exists when the settings file is placed in it. The token and host are stored
    // as settings because start() configures the client from them when the environment gives
    // neither.
    SessionRig() : defaults((folder.path() + "/settings.ini").toStdString()) {
        test::acceptBatches(server);
        defaults.setString(AnalyticsSession::tokenSetting, "phc_session_test");
        defaults.setString(AnalyticsSession::hostSetting, server.origin());
    }

    AnalyticsClient& client() {
        if (!client_) {
            AnalyticsClient::Options options;
            options.dataFolder = (folder.path() + "/data").toStdString();
            QDir().mkpath(QString::fromStdString(options.dataFolder));
            // Long enough that the delayed send does not fire within a test; what the server holds
            // then depends on explicit flushes, not on timing.
            options.sendDelay = 1h;
            client_ = std::make_unique<AnalyticsClient>(options);
        }
        return *client_;
    }

    // The first call fixes appVersion and heartbeatInterval, so changing those members later has
    // no effect. The environment, serial number and login item are read through callbacks and may
    // change at any time. The callbacks hold this rig's address, so the rig must stay in place
    // while the session lives.
    AnalyticsSession& session() {
        if (!session_) {
            AnalyticsSession::Host host;
            host.appVersion = appVersion;
            host.osVersion = "Debian GNU/Linux 12 (bookworm)";
            host.architecture = "arm64";
            host.activeProcessorCount = 6;
            // A half on purpose: it shows that memory is rounded, since 8.5 is reported as 9.
            host.physicalMemoryBytes = 8.5 * gibibyte;
            // Lies in Downloads under homePath, which is why launch events carry the install
            // location "downloads".
            host.executablePath = "/home/ada/Downloads/sorv";
            host.homePath = "/home/ada";
            host.executableWritable = true;
            session_ = std::make_unique<AnalyticsSession>(AnalyticsSession::Services{
                .client = client(),
                .defaults = defaults,
                .clock = clock,
                .host = host,
                .environment = [this](const std::string& name) -> std::optional<std::string> {
                    const auto found = environment.find(name);
                    return found == environment.end() ? std::nullopt : std::optional(found->second);
                },
                .serialNumber = [this] { return serial; },
                .loginItemStatus = [this] { return loginItem; },
                .heartbeatInterval = heartbeatInterval,
            });
        }
        return *session_;
    }

    // Everything the session captured so far, as the server received it.
    std::vector<Json> delivered() {
        // The mark is captured last, so its arrival tells that the events before it are in too,
        // and a test that expects no events still has something to wait for. The client must be
        // configured by now, through start() or configure(). Call this once per rig: the wait
        // looks at all accepted batches, so on a second call the old mark would end it at once.
        client().capture("test_mark");
        client().flush();
        EXPECT_TRUE(test::waitForAcceptedEvent(server, "test_mark"));
        std::vector<Json> out;
        for (const Json& event : test::acceptedEvents(server)) {
            if (event["event"] != "test_mark") {
                out.push_back(event);
            }
        }
        return out;
    }

    // Goes through delivered(), so it also captures a mark and flushes, and the same limit of one
    // call per rig holds.
    std::vector<Json> deliveredNamed(const std::string& name) {
        std::vector<Json> out;
        for (const Json& event : delivered()) {
            if (event["event"] == name) {
                out.push_back(event);
            }
        }
        return out;
    }

    QTemporaryDir folder;
    test::HttpTestServer server;
    test::ManualClock clock;
    platform::UserDefaults defaults;
    std::string appVersion = "1.1";
    std::map<std::string, std::string> environment;
    std::optional<std::string> serial;
    LoginItemStatus loginItem = LoginItemStatus::enabled;
    // Thirty minutes, far longer than a test runs, so no timed heartbeat slips in among the events
    // a test counts.
    std::chrono::milliseconds heartbeatInterval = 1'800'000ms;

private:
    // Members are destroyed in reverse order: the session goes first, while the client it was
    // given still exists, and both go before the settings, clock and server above.
    std::unique_ptr<AnalyticsClient> client_;
    std::unique_ptr<AnalyticsSession> session_;
};

// Lets a TEST_F body use the rig's members directly, with a new rig per test. The table tests use
// plain TEST under another suite name, since GoogleTest does not allow TEST and TEST_F in one
// suite.
class AnalyticsSessionTest : public ::testing::Test, protected SessionRig {};

TEST(AnalyticsDurationBucket, LabelsAtTheirEdges) {
    // A bucket includes its lower edge and excludes its upper one: 9.999 is still "<10s", while 10
    // is already "10-60s". Both sides of each edge are listed.
    const std::pair<double, const char*> cases[] = {
        {0, "<10s"},       {9.999, "<10s"}, {10, "10-60s"},      {59.999, "10-60s"}, {60, "1-5m"},
        {299.999, "1-5m"}, {300, "5-30m"},  {1799.999, "5-30m"}, {1800, ">30m"},     {86400, ">30m"},
    };
    for (const auto& [seconds, label] : cases) {
        EXPECT_EQ(Analytics::durationBucket(seconds), label) << seconds;
    }
}

TEST(AnalyticsInstallLocation, ByPathAndHome) {
    const std::string home = "/home/ada";
    // The rows also fix precedence and path boundaries. A path with AppTranslocation under
    // /Volumes is "translocated", not "volume". The home folder has to match as a whole component:
    // /home/adam starts with the text /home/ada, yet its Downloads folder counts as "other".
    const std::pair<const char*, const char*> cases[] = {
        {"/private/var/folders/x/AppTranslocation/1/d/Sorv.app", "translocated"},
        {"/Volumes/Sorv/AppTranslocation/Sorv.app", "translocated"},
        {"/tmp/.mount_SorvAb12/usr/bin/sorv", "translocated"},
        {"/Volumes/Sorv/Sorv.app", "volume"},
        {"/media/ada/USB/sorv", "volume"},
        {"/run/media/ada/USB/sorv", "volume"},
        {"/mnt/tools/sorv", "volume"},
        {"/Applications/Sorv.app", "applications"},
        {"/usr/bin/sorv", "applications"},
        {"/opt/sorv/sorv", "applications"},
        {"/home/ada/Applications/Sorv.app", "user_applications"},
        {"/home/ada/.local/bin/sorv", "user_applications"},
        {"/home/ada/Downloads/sorv", "downloads"},
        {"/home/adam/Downloads/sorv", "other"},
        {"/home/ada/src/sorv/build/sorv", "other"},
        {"", "other"},
    };
    for (const auto& [path, location] : cases) {
        EXPECT_EQ(Analytics::installLocation(path, home), location) << path;
    }
}

TEST(AnalyticsHelpers, MemoryDigestAndMetric) {
    // Rounds to the nearest whole number: 8.5 goes up to 9, 8.49 down to 8.
    EXPECT_EQ(Analytics::memoryGigabytes(8.5 * gibibyte), 9);
    EXPECT_EQ(Analytics::memoryGigabytes(8.49 * gibibyte), 8);
    EXPECT_EQ(Analytics::memoryGigabytes(16 * gibibyte), 16);
    // A well-known SHA-256 test vector. The lower-case hex form matters too, because the
    // comparison is exact.
    EXPECT_EQ(Analytics::sha256Hex("abc"),
              "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    ProcessLoad row;
    EXPECT_EQ(Analytics::metricName(row), "cpu");
    // Having a memory value makes a row "ram", whatever its size: zero is enough to turn the fresh
    // row's "cpu" into "ram".
    row.memoryBytes = 0;
    EXPECT_EQ(Analytics::metricName(row), "ram");
}

TEST(AnalyticsSession, LaunchAndUpdateCases) {
    struct Case {
        const char* name;
        // Without a value the key stays unset in the settings, as on a machine where the app never
        // ran.
        std::optional<bool> launchedBefore;
        std::optional<std::string> lastVersion;
        std::string appVersion; // empty: a build without a version
        LoginItemStatus loginItem;
        bool firstLaunch;
        // Without a value, no app_updated event may appear.
        std::optional<std::string> updatedFrom;
        // Expected both in the settings after the launch and as app_version on the launch event.
        std::string storedVersion;
        // True for the enabled status alone; a login item that still requires approval is reported
        // as false.
        bool loginItemEnabled;
        std::string loginItemStatus;
    };
    // An update is reported when a stored version differs from the running one. A build without a
    // version counts as "dev": after "1.1" it reports an update from "1.1" and stores "dev", and
    // the next such launch finds "dev" and reports none. Earlier launches with no stored version
    // give nothing to compare, so they report no update either.
    const Case cases[] = {
        {"first launch", std::nullopt, std::nullopt, "1.1", LoginItemStatus::notRegistered, true,
         std::nullopt, "1.1", false, "not_registered"},
        {"same version again", true, "1.1", "1.1", LoginItemStatus::enabled, false, std::nullopt, "1.1", true,
         "enabled"},
        {"updated", true, "1.0", "1.1", LoginItemStatus::requiresApproval, false, "1.0", "1.1", false,
         "requires_approval"},
        {"build without a version", true, "1.1", "", LoginItemStatus::notFound, false, "1.1", "dev", false,
         "not_found"},
        {"unversioned build again", true, "dev", "", LoginItemStatus::enabled, false, std::nullopt, "dev",
         true, "enabled"},
        {"earlier launches without a stored version", true, std::nullopt, "1.1", LoginItemStatus::enabled,
         false, std::nullopt, "1.1", true, "enabled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig fixture;
        if (c.launchedBefore) {
            fixture.defaults.setBool("sorv.analytics.launchedBefore", *c.launchedBefore);
        }
        if (c.lastVersion) {
            fixture.defaults.setString("sorv.analytics.lastVersion", *c.lastVersion);
        }
        // Has to come before the first session() call, which copies the version into the host
        // description.
        fixture.appVersion = c.appVersion;
        fixture.loginItem = c.loginItem;
        fixture.session().start();

        const auto events = fixture.delivered();
        // Stops here on an empty list, since the next lines index the first event.
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events[0]["event"], "app_launched");
        const Json& launched = events[0]["properties"];
        EXPECT_EQ(launched["first_launch"], c.firstLaunch);
        EXPECT_EQ(launched["login_item"], c.loginItemEnabled);
        EXPECT_EQ(launched["login_item_status"], c.loginItemStatus);
        EXPECT_EQ(launched["install_location"], "downloads");
        EXPECT_EQ(launched["install_writable"], true);
        EXPECT_EQ(launched["app_version"], c.storedVersion);

        // The order is part of the check: the launch comes first and the update second.
        const bool updated = events.size() > 1 && events[1]["event"] == "app_updated";
        EXPECT_EQ(updated, c.updatedFrom.has_value());
        if (updated && c.updatedFrom) {
            EXPECT_EQ(events[1]["properties"]["from_version"], *c.updatedFrom);
        }
        // Catches extra events of any name, which the checks above would miss.
        EXPECT_EQ(events.size(), updated ? 2u : 1u);
        EXPECT_EQ(fixture.defaults.boolValue("sorv.analytics.launchedBefore"), true);
        EXPECT_EQ(fixture.defaults.stringValue("sorv.analytics.lastVersion"), c.storedVersion);
    }
}

TEST_F(AnalyticsSessionTest, SuperPropertiesDescribeTheMachine) {
    client().configure({"phc_session_test", server.origin()});
    // Registered before start() to show that start() replaces the whole set of super properties:
    // this one must be gone from the launch event.
    client().registerSuperProperties({{"build_channel", std::string("beta")}});
    session().start();
    // Copied rather than bound by reference, because the vector it comes from is destroyed at the
    // end of this statement.
    const Json properties = deliveredNamed("app_launched").at(0)["properties"];
    EXPECT_EQ(properties["app_version"], "1.1");
    EXPECT_EQ(properties["os_version"], "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(properties["arch"], "arm64");
    EXPECT_EQ(properties["cpu_cores"], 6);
    // Needed beside the comparison above, since the JSON library treats 6 and 6.0 as equal.
    EXPECT_TRUE(properties["cpu_cores"].is_number_integer());
    EXPECT_EQ(properties["memory_gb"], 9);
    // For anyone but an owner the property is left out, not sent as false.
    EXPECT_FALSE(properties.contains("is_owner"));
    EXPECT_FALSE(properties.contains("build_channel"));
}

TEST(AnalyticsSession, OwnerCases) {
    const std::string serialDigest = Analytics::sha256Hex("C02XK1ZZJG5H");
    std::string upperDigest = serialDigest;
    // Hex digits may be stored in either case, so the digest is also listed in capitals.
    std::transform(upperDigest.begin(), upperDigest.end(), upperDigest.begin(), ::toupper);
    struct Case {
        const char* name;
        // The id in the settings that ownerId has to equal; an ownerId with nothing to compare it
        // to does not make an owner.
        std::optional<std::string> expectedOwnerId;
        std::optional<std::string> ownerId;
        std::vector<std::string> digests;
        std::optional<std::string> serial;
        std::optional<std::string> ownerVariable;
        bool owner;
    };
    // Three independent routes lead to an owner: matching ids, a serial number whose digest is
    // listed, or SORV_OWNER. The variable counts when it is exactly "1"; "true" and "11" do not.
    const Case cases[] = {
        {"nothing set", std::nullopt, std::nullopt, {}, "C02XK1ZZJG5H", std::nullopt, false},
        {"matching owner id", "a1b2c3", "a1b2c3", {}, std::nullopt, std::nullopt, true},
        {"other owner id", "a1b2c3", "zzz", {}, std::nullopt, std::nullopt, false},
        {"owner id without an expected one", std::nullopt, "a1b2c3", {}, std::nullopt, std::nullopt, false},
        {"both empty", "", "", {}, std::nullopt, std::nullopt, false},
        {"listed serial",
         std::nullopt,
         std::nullopt,
         {"00ff", serialDigest},
         "C02XK1ZZJG5H",
         std::nullopt,
         true},
        {"listed in upper case",
         std::nullopt,
         std::nullopt,
         {upperDigest},
         "C02XK1ZZJG5H",
         std::nullopt,
         true},
        {"unlisted serial", std::nullopt, std::nullopt, {serialDigest}, "OTHER", std::nullopt, false},
        {"no serial", std::nullopt, std::nullopt, {serialDigest}, std::nullopt, std::nullopt, false},
        {"SORV_OWNER=1", std::nullopt, std::nullopt, {}, std::nullopt, "1", true},
        {"SORV_OWNER=true", std::nullopt, std::nullopt, {}, std::nullopt, "true", false},
        {"SORV_OWNER=11", std::nullopt, std::nullopt, {}, std::nullopt, "11", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig fixture;
        if (c.expectedOwnerId) {
            fixture.defaults.setString(AnalyticsSession::expectedOwnerIdSetting, *c.expectedOwnerId);
        }
        if (c.ownerId) {
            fixture.defaults.setString("sorv.ownerId", *c.ownerId);
        }
        if (!c.digests.empty()) {
            fixture.defaults.setStringList(AnalyticsSession::ownerSerialHashesSetting, c.digests);
        }
        fixture.serial = c.serial;
        if (c.ownerVariable) {
            fixture.environment["SORV_OWNER"] = *c.ownerVariable;
        }
        // Asked without start(), so the answer has to come from the settings, serial number and
        // environment alone.
        EXPECT_EQ(fixture.session().isOwnerUser(), c.owner);
    }
}

TEST_F(AnalyticsSessionTest, OwnerInstallationIdentifiesOnceAndRegistersIsOwner) {
    environment["SORV_OWNER"] = "1";
    session().start();
    auto events = delivered();
    // The identify has to precede the launch, so that the launch is already recorded under the id
    // "owner".
    ASSERT_EQ(events.at(0)["event"], "$identify");
    EXPECT_EQ(events[0]["distinct_id"], "owner");
    EXPECT_EQ(events[0]["properties"]["$set"]["is_owner"], true);
    EXPECT_EQ(events.at(1)["event"], "app_launched");
    EXPECT_EQ(events[1]["properties"]["is_owner"], true);
    EXPECT_EQ(events[1]["distinct_id"], "owner");

    // The next launch finds the stored id: no identify, yet "is_owner" again.
    SessionRig next;
    next.environment["SORV_OWNER"] = "1";
    next.client().configure({"phc_session_test", next.server.origin()});
    // Puts the id in place as an earlier launch would have, since this rig starts with a folder of
    // its own. The client is configured by hand first because start() has not run yet.
    next.client().identify("owner");
    // A stale value on purpose: start() must set it to true again even though it sends no
    // identify.
    next.client().registerSuperProperties({{"is_owner", false}});
    next.session().start();
    const auto later = next.delivered();
    ASSERT_EQ(later.size(), 2u); // the identify made above, then the launch
    EXPECT_EQ(later[1]["event"], "app_launched");
    EXPECT_EQ(later[1]["properties"]["is_owner"], true);
}

TEST(AnalyticsSession, ZoneAlertSequences) {
    struct Step {
        double after; // seconds since the previous step
        const char* metric;
        const char* zone;
    };
    struct Expected {
        const char* event;
        const char* metric;
        const char* value; // the zone, or the duration label
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<Expected> events;
    };
    // An alert runs from a metric's first zone other than quiet until its return to quiet, and cpu
    // and ram are timed separately. In "metrics timed apart", cpu lasts 100 + 250 = 350 s, hence
    // "5-30m"; ram starts at 100 and ends at 355, so 255 s gives "1-5m". In the last case the
    // second alert lasts 9 s and reads "<10s", because clearing the first one dropped its start
    // time.
    const Case cases[] = {
        {"quiet without an alert", {{0, "cpu", "quiet"}, {5, "ram", "quiet"}}, {}},
        {"orange, red, quiet",
         {{0, "cpu", "orange"}, {5, "cpu", "red"}, {30, "cpu", "quiet"}, {1, "cpu", "quiet"}},
         {{"zone_entered", "cpu", "orange"},
          {"zone_entered", "cpu", "red"},
          {"alert_cleared", "cpu", "10-60s"}}},
        {"metrics timed apart",
         {{0, "cpu", "orange"}, {100, "ram", "red"}, {250, "cpu", "quiet"}, {5, "ram", "quiet"}},
         {{"zone_entered", "cpu", "orange"},
          {"zone_entered", "ram", "red"},
          {"alert_cleared", "cpu", "5-30m"},
          {"alert_cleared", "ram", "1-5m"}}},
        {"a new alert starts its own time",
         {{0, "ram", "orange"}, {2000, "ram", "quiet"}, {10, "ram", "orange"}, {9, "ram", "quiet"}},
         {{"zone_entered", "ram", "orange"},
          {"alert_cleared", "ram", ">30m"},
          {"zone_entered", "ram", "orange"},
          {"alert_cleared", "ram", "<10s"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SessionRig fixture;
        // Configures the client directly instead of calling start(), which would add a launch
        // event and super properties.
        fixture.client().configure({"phc_session_test", fixture.server.origin()});
        for (const Step& step : c.steps) {
            // Time moves before the call, so the step's zone change happens at the new time.
            fixture.clock.advance(step.after);
            fixture.session().zoneChanged(step.metric, step.zone);
        }
        const auto events = fixture.delivered();
        ASSERT_EQ(events.size(), c.events.size());
        for (std::size_t i = 0; i < events.size(); ++i) {
            const Json& properties = events[i]["properties"];
            EXPECT_EQ(events[i]["event"], c.events[i].event);
            EXPECT_EQ(properties["metric"], c.events[i].metric);
            const bool cleared = std::string(c.events[i].event) == "alert_cleared";
            EXPECT_EQ(properties[cleared ? "duration" : "zone"], c.events[i].value);
            // Exact because no super properties are registered here: the metric and one value are
            // all an alert event carries.
            EXPECT_EQ(properties.size(), 2u);
        }
    }
}

TEST_F(AnalyticsSessionTest, ProcessEventsCarryMetricAndPauseTimes) {
    client().configure({"phc_session_test", server.origin()});
    ProcessLoad app;
    app.id = 4242;
    app.isApp = true;
    app.isNotResponding = true;
    ProcessLoad memoryRow;
    memoryRow.id = 77;
    // Set, even if to zero, so this row's events say "ram" while the other row's say "cpu".
    memoryRow.memoryBytes = 0;

    session().processPaused(app);
    clock.advance(50);
    session().processPaused(app); // the second pause time counts
    clock.advance(5);
    // Five seconds after the second pause, hence "<10s"; counted from the first pause it would be
    // 55 s and "10-60s".
    session().processResumed(app);
    session().processResumed(memoryRow); // never paused in this run
    session().processPaused(memoryRow);
    session().processRestarted(memoryRow); // leaves the pause time
    clock.advance(70);
    // The pause survived the restart, so this kill reports was_paused as true. It also forgets the
    // pause, so the same call right after reports false.
    session().processKilled(memoryRow);
    session().processKilled(memoryRow);

    const auto events = delivered();
    ASSERT_EQ(events.size(), 8u);
    // Compares just the properties named, so others may be present; an absent one needs a check of
    // its own, as for paused_for below.
    auto expect = [&](std::size_t i, const char* name, Json properties) {
        EXPECT_EQ(events[i]["event"], name) << i;
        for (auto& [key, value] : properties.items()) {
            EXPECT_EQ(events[i]["properties"][key], value) << i << " " << key;
        }
    };
    expect(0, "process_paused", {{"metric", "cpu"}, {"not_responding", true}, {"is_app", true}});
    expect(2, "process_resumed", {{"metric", "cpu"}, {"paused_for", "<10s"}});
    expect(3, "process_resumed", {{"metric", "ram"}});
    EXPECT_FALSE(events[3]["properties"].contains("paused_for"));
    expect(4, "process_paused", {{"metric", "ram"}, {"not_responding", false}, {"is_app", false}});
    expect(5, "process_restarted", {{"metric", "ram"}});
    expect(6, "process_killed", {{"metric", "ram"}, {"was_paused", true}, {"is_app", false}});
    expect(7, "process_killed", {{"metric", "ram"}, {"was_paused", false}});
}

TEST_F(AnalyticsSessionTest, InterfaceActionsClicksAndQuit) {
    session().start();
    // Whole seconds are reported and the fraction is cut off: 12.9 becomes 12 in app_quit, not 13.
    clock.advance(12.9);
    // The action's name takes the "element" property, so a caller's value under that key is
    // overwritten, while other keys such as "via" pass through.
    session().ui("search_open", {{"via", std::string("pull")}, {"element", std::string("ignored")}});
    session().iconClicked("orange", 3);
    session().appQuit(); // flushes by itself
    ASSERT_TRUE(test::waitForAcceptedEvent(server, "app_quit"));
    // Keyed by name because arrival order does not matter here. An event that never came yields a
    // null value, which fails the comparison instead of stopping the test.
    std::map<std::string, Json> byName;
    for (const Json& event : test::acceptedEvents(server)) {
        byName[event["event"]] = event["properties"];
    }
    EXPECT_EQ(byName["ui_action"]["element"], "search_open");
    EXPECT_EQ(byName["ui_action"]["via"], "pull");
    EXPECT_EQ(byName["menu_bar_icon_clicked"]["zone"], "orange");
    EXPECT_EQ(byName["menu_bar_icon_clicked"]["rows_shown"], 3);
    EXPECT_EQ(byName["app_quit"]["session_seconds"], 12);
}

TEST_F(AnalyticsSessionTest, NoTokenMeansNothingLeaves) {
    // The host setting stays, so the missing token alone has to keep the client inactive.
    defaults.remove(AnalyticsSession::tokenSetting);
    session().start();
    session().appQuit();
    // There is no event to wait for when none may come, so the event loop runs for a while to give
    // a wrong send time to show up.
    QTest::qWait(300);
    // Looks at all requests, not just accepted batches, so a refused or malformed one would fail
    // the test too.
    EXPECT_TRUE(server.requests().empty());
    EXPECT_FALSE(client().isActive());
}

TEST_F(AnalyticsSessionTest, EnvironmentWinsOverSettings) {
    // Provides a second valid origin, different from the one in the settings; nothing is sent to
    // it.
    test::HttpTestServer other;
    environment["SORV_ANALYTICS_HOST"] = other.origin();
    environment["SORV_ANALYTICS_TOKEN"] = "phc_from_environment";
    const AnalyticsConfiguration configuration = session().configuration();
    EXPECT_EQ(configuration.token, "phc_from_environment");
    EXPECT_EQ(configuration.ingestHost, other.origin());
    // The session reads the environment anew on each configuration() call, so the stored token
    // applies again without a new session.
    environment.clear();
    EXPECT_EQ(session().configuration().token, "phc_session_test");
}

// With a loopback host configured, start and the launch heartbeat reach it without a flush.
TEST_F(AnalyticsSessionTest, StartAndHeartbeatReachTheHost) {
    AnalyticsClient::Options options;
    options.dataFolder = folder.path().toStdString();
    // Short, unlike the rig's client, so that events leave by themselves; the test never calls
    // flush().
    options.sendDelay = 50ms;
    AnalyticsClient automatic(options);
    heartbeatInterval = 30ms;
    // Describes the machine running the test, so the expectations below compare with its fields
    // instead of fixed values.
    AnalyticsSession::Host host = AnalyticsSession::Host::current();
    // Declared before the session, as is the client, so both outlive the callback and the timer
    // that use them.
    int heartbeats = 0;
    AnalyticsSession live(AnalyticsSession::Services{
        .client = automatic,
        .defaults = defaults,
        .clock = SystemClock::shared(),
        .host = host,
        .environment = [](const std::string&) { return std::optional<std::string>(); },
        .serialNumber = [] { return std::optional<std::string>(); },
        .loginItemStatus = [] { return LoginItemStatus::notRegistered; },
        .heartbeatInterval = heartbeatInterval,
    });
    // Installed before start(), so the information is ready whenever the timer first fires.
    live.setHeartbeatInfo([&] {
        ++heartbeats;
        // Thresholds are sent as whole numbers with the fraction cut off: 80.9 arrives as 80.
        return Analytics::heartbeatProperties(3, 80.9, 75.0, 1);
    });
    live.start();
    // Asking for the information here counts as the first heartbeat, so a count of two below needs
    // the timer to have fired.
    automatic.capture("heartbeat", live.heartbeatInfo());

    ASSERT_TRUE(test::waitForAcceptedEvent(server, "heartbeat"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return heartbeats >= 2; }, 15'000)); // the timer's own beat
    const auto events = test::acceptedEvents(server);
    // At least two, not exactly: the timer may have added more heartbeats by now.
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[0]["event"], "app_launched");
    EXPECT_EQ(events[0]["properties"]["arch"], host.architecture);
    EXPECT_EQ(events[0]["properties"]["login_item_status"], "not_registered");
    const Json& beat = events[1]["properties"];
    EXPECT_EQ(events[1]["event"], "heartbeat");
    EXPECT_EQ(beat["popover_opens_total"], 3);
    EXPECT_EQ(beat["cpu_threshold"], 80);
    EXPECT_EQ(beat["ram_threshold"], 75);
    EXPECT_EQ(beat["paused_count"], 1);
    // Not among the values given to heartbeatProperties: it rides along as a super property that
    // start() registered.
    EXPECT_EQ(beat["memory_gb"], Analytics::memoryGigabytes(host.physicalMemoryBytes));
}

} // namespace
} // namespace sorv
