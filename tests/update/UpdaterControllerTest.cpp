/*
 * Runs complete update cycles against a local HTTP server, with settings and an executable in a
 * temporary folder, a clock moved by hand and a recorder in place of real analytics. The fixture
 * prepares a valid configuration and a valid update; a test then serves a feed, spoils one thing
 * if needed and starts a controller. Results are read from the order of events, the server's
 * request counts, the bytes of the executable and the recorded relaunches. The settings outlive
 * each controller, so running a second cycle in one test acts like restarting the program.
 */
#include "update/UpdaterController.h"

#include "UpdateKeyPair.h"
#include "common/EventRecorder.h"
#include "common/HttpTestServer.h"
#include "common/ManualClock.h"
#include "platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <sys/stat.h>

namespace sorv {
namespace {

using test::EventRecorder;
using test::HttpTestServer;
using Names = std::vector<std::string>;

// The good update is 1.10, which is newer by number although it sorts before 1.9 as text.
constexpr const char* kRunningVersion = "1.9";

// The strings go into the XML without escaping, so they must not hold quotes, ampersands or angle
// brackets.
struct FeedItem {
    std::string version;
    std::string shortVersion;
    QString url;
    std::optional<qint64> length;
    std::string signature;
};

QByteArray feedDocument(const std::vector<FeedItem>& items) {
    QByteArray xml = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\" "
                     "xmlns:sparkle=\"http://www.andymatuschak.org/xml-namespaces/sparkle\"><channel>";
    for (const FeedItem& i : items) {
        xml += "<item><title>Sorv</title><sparkle:version>" + QByteArray::fromStdString(i.version) +
               "</sparkle:version><sparkle:shortVersionString>" + QByteArray::fromStdString(i.shortVersion) +
               "</sparkle:shortVersionString><enclosure url=\"" + i.url.toUtf8() + "\"";
        // Without a length the attribute is left out altogether, which is not the same as stating
        // zero.
        if (i.length) {
            xml += " length=\"" + QByteArray::number(*i.length) + "\"";
        }
        // An empty signature still writes the attribute, with an empty value.
        xml += " sparkle:edSignature=\"" + QByteArray::fromStdString(i.signature) + "\"/></item>";
    }
    return xml + "</channel></rss>";
}

QByteArray contentsOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A missing key or a value of another type throws here, and the test framework reports that as a
// failure of the running test.
std::int64_t integer(const AnalyticsProperties& p, const std::string& key) {
    return std::get<std::int64_t>(p.at(key));
}
std::string text(const AnalyticsProperties& p, const std::string& key) {
    return std::get<std::string>(p.at(key));
}

// The members are public because the case tables further down change them from lambdas outside the
// class.
class UpdaterControllerTest : public ::testing::Test {
public:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        executable = dir.filePath("sorv");
        ASSERT_TRUE(QFile::copy("/bin/true", executable));
        ASSERT_EQ(::chmod(QFile::encodeName(executable).constData(), 0755), 0);
        // Kept to prove later that a failed or skipped update left the executable untouched.
        original = contentsOf(executable);
        defaults = std::make_unique<platform::UserDefaults>(dir.filePath("defaults.ini").toStdString());
        defaults->setString(SoftwareUpdater::kFeedURLKey,
                            server.url("/appcast.xml").toString().toStdString());
        defaults->setString(SoftwareUpdater::kPublicKeyKey, keys.publicKeyBase64());
        // The update file is served for each test, but the feed is not: a test has to call
        // serveFeed or serve the feed path itself.
        server.serve("/sorv-1.10", {200, newBuild});
    }

    // Length and signature both match newBuild, so a test that changes one field knows which check
    // must fail.
    FeedItem goodItem() const {
        return {"1.10", "1.10 (Blue)", server.url("/sorv-1.10").toString(), newBuild.size(),
                keys.sign(newBuild)};
    }
    void serveFeed(const std::vector<FeedItem>& items) {
        server.serve("/appcast.xml", {200, feedDocument(items)});
    }

    // The relaunch function just records the path, so the test process is never replaced. It
    // captures the fixture, which therefore has to outlive the controller.
    std::unique_ptr<UpdaterController> makeController() {
        return std::make_unique<UpdaterController>(
            events,
            SoftwareUpdater::Environment{*defaults, clock, kRunningVersion, executable.toStdString(),
                                         [this](const std::string& path) { relaunched.push_back(path); }});
    }

    // Starts an updater configured as the program configures it and waits until its cycle has ended: an
    // update handed over for installing, or the next check scheduled after this one.
    std::unique_ptr<UpdaterController> runOneCycle() {
        // A caller that ignores the returned controller destroys it at the end of its statement,
        // so the next cycle begins with a new one that knows just what the settings kept.
        auto controller = makeController();
        SoftwareUpdater& updater = controller->updater();
        updater.setAutomaticChecks(true);
        updater.setAutomaticDownloads(true);
        updater.setCheckInterval(86'400);
        // Counted before start(), which already sends the first schedule event. Earlier cycles in
        // the same test may have left events too, so the wait below works with the difference.
        const int scheduledBefore = events.count("update_check_scheduled");
        updater.start();
        // Waiting runs the event loop, which the timers and network replies need. Two more
        // schedule events mean a finished cycle: one from start() and one for the check that
        // follows. The list of relaunches is not emptied here, so another cycle after a successful
        // install would end the wait at once.
        const bool ended = QTest::qWaitFor(
            [&] {
                return !relaunched.empty() || events.count("update_check_not_scheduled") > 0 ||
                       events.count("update_check_scheduled") >= scheduledBefore + 2;
            },
            20'000);
        EXPECT_TRUE(ended) << "the update cycle did not end";
        return controller;
    }

    // Members are destroyed in reverse order, so the folder goes last, after the settings object
    // whose file lies in it.
    QTemporaryDir dir;
    test::ManualClock clock;
    HttpTestServer server;
    EventRecorder events;
    test::UpdateKeyPair keys;
    std::unique_ptr<platform::UserDefaults> defaults;
    QString executable;
    QByteArray original;
    const QByteArray newBuild = "#!/bin/sh\n# the next release\nexit 0\n";
    std::vector<std::string> relaunched;
};

TEST_F(UpdaterControllerTest, ANewerVersionIsDownloadedVerifiedInstalledAndRelaunched) {
    // The older item comes first and has a false length and signature. Taking the first item
    // instead of the newest would fail, and its address must not even be requested.
    serveFeed({{"1.8", "1.8", server.url("/old").toString(), 3, "x"}, goodItem()});
    runOneCycle();

    EXPECT_EQ(events.names(),
              (Names{"update_check_scheduled", "update_found", "update_downloaded", "update_installing"}));
    // No check time is stored yet, so the first check is due at once.
    EXPECT_EQ(integer(events.events()[0].properties, "delay_minutes"), 0);
    for (const char* name : {"update_found", "update_downloaded", "update_installing"}) {
        EXPECT_EQ(events.last(name).value().properties,
                  (AnalyticsProperties{{"update_version", "1.10 (Blue)"}, {"update_build", "1.10"}}))
            << name;
    }
    EXPECT_EQ(contentsOf(executable), newBuild);
    EXPECT_TRUE(QFileInfo(executable).isExecutable());
    // The folder also holds defaults.ini, so the listing is narrowed to names that begin with
    // sorv. A leftover such as sorv.tmp would appear in it.
    EXPECT_EQ(QDir(dir.path()).entryList({"sorv*"}, QDir::Files | QDir::Hidden), QStringList{"sorv"});
    EXPECT_EQ(relaunched, std::vector<std::string>{executable.toStdString()});
    EXPECT_EQ(server.requestCount("/old"), 0);
}

TEST_F(UpdaterControllerTest, AnOlderOrEqualVersionIsNotFound) {
    // Compared with the running 1.9: 1.9.0 is equal, 1.8.12 is lower in its second number although
    // 12 is large, and 1.9b3 is a beta that precedes 1.9.
    for (const char* version : {"1.9", "1.9.0", "1.8.12", "1.9b3"}) {
        events.clear();
        FeedItem item = goodItem();
        item.version = version;
        serveFeed({item});
        runOneCycle();
        EXPECT_EQ(events.names(),
                  (Names{"update_check_scheduled", "update_not_found", "update_check_scheduled"}))
            << version;
        EXPECT_TRUE(events.events()[1].properties.empty());
        EXPECT_EQ(integer(events.events()[2].properties, "delay_minutes"), 1440);
        // The check time stays in the settings between rounds. Without this step the next round
        // would schedule its first check a day ahead, and the wait in runOneCycle would run out.
        clock.advance(86'400);
    }
    EXPECT_EQ(contentsOf(executable), original);
    EXPECT_EQ(server.requestCount("/sorv-1.10"), 0);
    EXPECT_TRUE(relaunched.empty());
}

TEST_F(UpdaterControllerTest, AnItemThatCannotBeFetchedOverHttpsNeverStandsForTheNewest) {
    // 1.11 is above the good 1.10, but its ftp address is not allowed. Such items have to be
    // dropped before the newest is picked; otherwise 1.11 would win and hide the update that can
    // be installed.
    FeedItem unusable = goodItem();
    unusable.version = "1.11";
    unusable.shortVersion = "1.11";
    unusable.url = QStringLiteral("ftp://127.0.0.1:%1/sorv-1.11").arg(server.url("/").port());
    serveFeed({unusable, goodItem()});
    runOneCycle();

    EXPECT_EQ(events.names(),
              (Names{"update_check_scheduled", "update_found", "update_downloaded", "update_installing"}));
    EXPECT_EQ(text(events.last("update_found").value().properties, "update_build"), "1.10");
    EXPECT_EQ(contentsOf(executable), newBuild);
}

// One way to break an update and the report expected for it. The feed is already being served when
// spoil runs, so a changed item has no effect until spoil serves the feed again.
struct FailureCase {
    const char* name;
    std::function<void(UpdaterControllerTest&, FeedItem&)> spoil;
    Names expected;
    const char* stage;
    UpdateErrorCode code;
    std::optional<std::int64_t> underlyingCode; // of a QNetworkReply error
};

// The test framework finds this by the argument's type and prints the name instead of the raw
// bytes of the struct.
void PrintTo(const FailureCase& c, std::ostream* out) {
    *out << c.name;
}

class UpdateFailureTest : public UpdaterControllerTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(UpdateFailureTest, ReportsTheFailureAndLeavesTheExecutableAlone) {
    const FailureCase& c = GetParam();
    FeedItem item = goodItem();
    serveFeed({item});
    c.spoil(*this, item);
    runOneCycle();

    EXPECT_EQ(events.names(), c.expected);
    const auto failed = events.last("update_failed");
    ASSERT_TRUE(failed);
    const AnalyticsProperties& p = failed->properties;
    EXPECT_EQ(text(p, "stage"), c.stage);
    EXPECT_EQ(text(p, "error_domain"), "sorv.update");
    EXPECT_EQ(integer(p, "error_code"), static_cast<std::int64_t>(c.code));
    EXPECT_FALSE(text(p, SilentInstallDelegate::kErrorTextKey).empty());
    // Failures found by the updater's own checks, such as a bad signature, have no network error
    // beneath them, so the key must be missing.
    if (c.underlyingCode) {
        EXPECT_EQ(text(p, "underlying_domain"), "QNetworkReply");
        EXPECT_EQ(integer(p, "underlying_code"), *c.underlyingCode);
    } else {
        EXPECT_EQ(p.count("underlying_domain"), 0u);
    }
    // At the abort stage no item is reported, so the build is checked for downloads alone.
    if (std::string(c.stage) == "download") {
        EXPECT_EQ(text(p, "update_build"), "1.10");
    }
    // A failure is not retried early: the next check is a full interval away, 86400 / 60 = 1440
    // minutes.
    EXPECT_EQ(integer(events.events().back().properties, "delay_minutes"), 1440);
    EXPECT_EQ(contentsOf(executable), original);
    EXPECT_EQ(QDir(dir.path()).entryList({"sorv*"}, QDir::Files | QDir::Hidden), QStringList{"sorv"});
    EXPECT_TRUE(relaunched.empty());
}

// The first schedule event comes from start() and the last one follows the failure. An aborted
// cycle differs by lacking update_found, since the feed itself could not be used.
const Names kDownloadFailed{"update_check_scheduled", "update_found", "update_failed",
                            "update_check_scheduled"};
const Names kAborted{"update_check_scheduled", "update_failed", "update_check_scheduled"};

INSTANTIATE_TEST_SUITE_P(
    Failures, UpdateFailureTest,
    ::testing::Values(
        FailureCase{"signature of other bytes",
                    [](auto& t, FeedItem& i) {
                        // Made with the right key, so the signature is well formed and fails
                        // solely because it covers other bytes.
                        i.signature = t.keys.sign("something else");
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::signatureInvalid, std::nullopt},
        FailureCase{"signed with another key",
                    [](auto& t, FeedItem& i) {
                        // The temporary pair signs the right bytes, but the settings still hold
                        // the fixture's public key.
                        i.signature = test::UpdateKeyPair().sign(t.newBuild);
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::signatureInvalid, std::nullopt},
        FailureCase{"file altered on the server",
                    [](auto& t, FeedItem&) {
                        QByteArray altered = t.newBuild;
                        // Changing a byte keeps the length, so the length check passes and the
                        // signature has to catch it.
                        altered[0] = 'X';
                        t.server.serve("/sorv-1.10", {200, altered});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::signatureInvalid, std::nullopt},
        FailureCase{"no signature",
                    [](auto& t, FeedItem& i) {
                        i.signature.clear();
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::signatureInvalid, std::nullopt},
        FailureCase{"stated length too long",
                    [](auto& t, FeedItem& i) {
                        i.length = *i.length + 1;
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::lengthMismatch, std::nullopt},
        FailureCase{"stated length too short",
                    [](auto& t, FeedItem& i) {
                        // The file now has one byte more than stated. Together with the case
                        // above, this shows that the length must match exactly in both directions.
                        i.length = *i.length - 1;
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::lengthMismatch, std::nullopt},
        FailureCase{"no length",
                    [](auto& t, FeedItem& i) {
                        // A missing length is treated as a mismatch, not as permission to skip the
                        // check.
                        i.length.reset();
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::lengthMismatch, std::nullopt},
        FailureCase{"update stated beyond the size cap",
                    [](auto& t, FeedItem& i) {
                        i.length = SoftwareUpdater::kMaxUpdateBytes + 1;
                        t.serveFeed({i});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::tooLarge, std::nullopt},
        FailureCase{"download answered 500",
                    [](auto& t, FeedItem&) {
                        // The expected 401 is Qt's own number for an internal server error, not
                        // the HTTP status 401; the server answers 500.
                        t.server.serve("/sorv-1.10", {500, "oops"});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::downloadFailed,
                    401 /* InternalServerError */},
        FailureCase{"download connection dropped",
                    [](auto& t, FeedItem&) {
                        t.server.serve("/sorv-1.10", {200, {}, true});
                    },
                    kDownloadFailed, "download", UpdateErrorCode::downloadFailed,
                    2 /* RemoteHostClosedError */},
        FailureCase{"feed cut off",
                    [](auto& t, FeedItem& i) {
                        // The first 120 bytes end just after the channel tag opens, before one
                        // complete item, so the XML is left unclosed.
                        t.server.serve("/appcast.xml", {200, feedDocument({i}).left(120)});
                    },
                    kAborted, "abort", UpdateErrorCode::feedInvalid, std::nullopt},
        FailureCase{"feed is an error page",
                    [](auto& t, FeedItem&) {
                        // The page is well formed, so parsing alone would not reject it. It has to
                        // count as an invalid feed and not as a feed without updates.
                        t.server.serve("/appcast.xml", {200, "<html><body>Moved</body></html>"});
                    },
                    kAborted, "abort", UpdateErrorCode::feedInvalid, std::nullopt},
        FailureCase{"feed beyond the size cap",
                    [](auto& t, FeedItem& i) {
                        // A readable feed, padded past the cap with a comment.
                        QByteArray feed = feedDocument({i});
                        // The padding goes after the XML declaration, which must stay at the very
                        // start of the document. Its x characters alone fill the cap, so the whole
                        // feed exceeds it.
                        feed.insert(feed.indexOf("<rss"),
                                    "<!-- " + QByteArray(SoftwareUpdater::kMaxFeedBytes, 'x') + " -->\n");
                        t.server.serve("/appcast.xml", {200, feed});
                    },
                    kAborted, "abort", UpdateErrorCode::tooLarge, std::nullopt},
        FailureCase{"feed answered 500",
                    [](auto& t, FeedItem&) {
                        t.server.serve("/appcast.xml", {500, "oops"});
                    },
                    kAborted, "abort", UpdateErrorCode::feedUnavailable, 401},
        FailureCase{"feed missing",
                    [](auto& t, FeedItem&) {
                        t.server.serve("/appcast.xml", {404, "gone"});
                    },
                    kAborted, "abort", UpdateErrorCode::feedUnavailable, 203 /* ContentNotFoundError */}),
    [](const ::testing::TestParamInfo<FailureCase>& info) {
        // Test names may hold just letters, digits and underscores, so "feed answered 500" becomes
        // feed_answered_500. Two cases must not become equal this way, since names have to be
        // unique.
        std::string name = info.param.name;
        for (char& ch : name) {
            // The cast matters because isalnum is undefined for negative char values.
            ch = std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        }
        return name;
    });

// The stated length alone refuses it: nothing of the update is fetched, and a feed just under the cap is
// read.
TEST_F(UpdaterControllerTest, AnUpdateStatedBeyondTheCapIsNotFetched) {
    FeedItem item = goodItem();
    item.length = SoftwareUpdater::kMaxUpdateBytes + 1;
    QByteArray feed = feedDocument({item});
    // The comment marks and the line end add 10 characters, which the padding subtracts: size + 10
    // + (cap - size - 10) = cap. A feed of exactly the cap is therefore still accepted.
    feed.insert(feed.indexOf("<rss"),
                "<!-- " + QByteArray(SoftwareUpdater::kMaxFeedBytes - feed.size() - 10, 'x') + " -->\n");
    ASSERT_EQ(feed.size(), SoftwareUpdater::kMaxFeedBytes);
    server.serve("/appcast.xml", {200, feed});
    runOneCycle();
    EXPECT_EQ(events.names(), kDownloadFailed);
    EXPECT_EQ(server.requestCount("/sorv-1.10"), 0);
}

// One change to the settings or the executable that must keep the updater from checking at all.
struct UnconfiguredCase {
    const char* name;
    std::function<void(UpdaterControllerTest&)> change;
};

void PrintTo(const UnconfiguredCase& c, std::ostream* out) {
    *out << c.name;
}

class UnconfiguredUpdaterTest : public UpdaterControllerTest,
                                public ::testing::WithParamInterface<UnconfiguredCase> {};

TEST_P(UnconfiguredUpdaterTest, SchedulesNoCheck) {
    serveFeed({goodItem()});
    // Applied before runOneCycle creates the controller, so the updater meets the changed state
    // from the beginning.
    GetParam().change(*this);
    runOneCycle();
    EXPECT_EQ(events.names(), Names{"update_check_not_scheduled"});
    // The feed must not be requested even once, although a valid one is being served.
    EXPECT_EQ(server.requestCount("/appcast.xml"), 0);
}

// A removed setting and an empty one have to act alike. A missing executable also prevents the
// check, since a downloaded update could not be installed. The case names are already valid test
// names and are used unchanged.
INSTANTIATE_TEST_SUITE_P(
    Settings, UnconfiguredUpdaterTest,
    ::testing::Values(
        UnconfiguredCase{"no_feed", [](auto& t) { t.defaults->remove(SoftwareUpdater::kFeedURLKey); }},
        UnconfiguredCase{"empty_feed",
                         [](auto& t) { t.defaults->setString(SoftwareUpdater::kFeedURLKey, ""); }},
        UnconfiguredCase{"no_key", [](auto& t) { t.defaults->remove(SoftwareUpdater::kPublicKeyKey); }},
        UnconfiguredCase{"key_not_32_bytes",
                         [](auto& t) { t.defaults->setString(SoftwareUpdater::kPublicKeyKey, "c2hvcnQ="); }},
        UnconfiguredCase{
            "feed_not_https",
            [](auto& t) { t.defaults->setString(SoftwareUpdater::kFeedURLKey, "file:///tmp/appcast.xml"); }},
        UnconfiguredCase{"executable_missing", [](auto& t) { QFile::remove(t.executable); }}),
    [](const ::testing::TestParamInfo<UnconfiguredCase>& info) { return std::string(info.param.name); });

TEST_F(UpdaterControllerTest, AutomaticChecksOffSchedulesNothing) {
    serveFeed({goodItem()});
    auto controller = makeController();
    // Feed, key and executable are all usable here, so the switch alone explains why nothing is
    // scheduled.
    controller->updater().setAutomaticChecks(false);
    controller->updater().start();
    EXPECT_EQ(events.names(), Names{"update_check_not_scheduled"});
}

TEST_F(UpdaterControllerTest, ACheckIsNotRepeatedWithinTheIntervalAcrossRestarts) {
    FeedItem item = goodItem();
    // Older than the running 1.9, so the cycle ends without an install and the program can start
    // again unchanged.
    item.version = "1.0";
    serveFeed({item});
    runOneCycle();
    ASSERT_EQ(server.requestCount("/appcast.xml"), 1);

    // An hour later the program starts again: the check waits for the rest of the day.
    clock.advance(3600);
    events.clear();
    {
        auto controller = makeController();
        controller->updater().setAutomaticChecks(true);
        controller->updater().setCheckInterval(86'400);
        controller->updater().start();
        // Read without running the event loop, so start() has to send the event before it returns.
        ASSERT_EQ(events.names(), Names{"update_check_scheduled"});
        // An hour of the day has passed: (86400 - 3600) / 60 = 1380.
        EXPECT_EQ(integer(events.events()[0].properties, "delay_minutes"), 1380);
        // Lets timers and network replies run for a while, so a check started too early would
        // reach the server and be counted.
        QTest::qWait(300);
        EXPECT_EQ(server.requestCount("/appcast.xml"), 1);
    }

    // Once the day has passed, a start checks at once.
    clock.advance(86'400 - 3600);
    events.clear();
    runOneCycle();
    // The two steps add up to 3600 + 82800 = 86400 seconds. Reaching the interval exactly is
    // enough for the check to be due.
    EXPECT_EQ(integer(events.events()[0].properties, "delay_minutes"), 0);
    EXPECT_EQ(server.requestCount("/appcast.xml"), 2);
}

TEST_F(UpdaterControllerTest, AStoredCheckTimeThatNamesNoMomentCountsAsNoCheck) {
    FeedItem item = goodItem();
    item.version = "1.0";
    serveFeed({item});
    int fetches = 0;
    // These texts can be read as floating-point numbers, yet a wait computed from them would make
    // no sense: infinity would put the next check off without end.
    for (const char* stored : {"nan", "inf", "-inf"}) {
        events.clear();
        defaults->setString(SoftwareUpdater::kLastCheckTimeKey, stored);
        runOneCycle();
        ASSERT_FALSE(events.events().empty()) << stored;
        EXPECT_EQ(integer(events.events()[0].properties, "delay_minutes"), 0) << stored;
        // The clock does not move between rounds, so a usable stored time would give a delay of
        // 1440. The server's count runs on through the loop, hence the growing expectation of 1, 2
        // and 3.
        EXPECT_EQ(server.requestCount("/appcast.xml"), ++fetches) << stored;
    }
}

// The wall clock here never moves, as if it had been set back by the length of each wait: the next check
// still follows once the wait has passed.
TEST_F(UpdaterControllerTest, TheWaitBetweenChecksDoesNotFollowTheWallClock) {
    FeedItem item = goodItem();
    item.version = "1.0";
    serveFeed({item});
    auto controller = makeController();
    controller->updater().setAutomaticChecks(true);
    // A fifth of a second of real time is short enough to wait for.
    controller->updater().setCheckInterval(0.2);
    controller->updater().start();
    // The first request comes from the start and the second can come only from the wait that
    // follows. The controller is kept in a variable so that it lives through this.
    EXPECT_TRUE(QTest::qWaitFor([&] { return server.requestCount("/appcast.xml") >= 2; }, 20'000));
}

// Sets an environment variable for the life of the test, whatever way the test ends.
struct ScopedEnvironment {
    ScopedEnvironment(const char* name, const std::string& value) : name(name) {
        qputenv(name, QByteArray::fromStdString(value));
    }
    ~ScopedEnvironment() { qunsetenv(name); }
    const char* name;
};

TEST_F(UpdaterControllerTest, TheFeedAndKeyMayComeFromTheEnvironment) {
    serveFeed({goodItem()});
    // Read before the setting is removed, because the same address is then passed through the
    // environment.
    const std::string feed = defaults->stringValue(SoftwareUpdater::kFeedURLKey).value();
    defaults->remove(SoftwareUpdater::kFeedURLKey);
    defaults->remove(SoftwareUpdater::kPublicKeyKey);
    const ScopedEnvironment feedVariable(SoftwareUpdater::kFeedEnvironmentVariable, feed);
    const ScopedEnvironment keyVariable(SoftwareUpdater::kPublicKeyEnvironmentVariable,
                                        keys.publicKeyBase64());
    runOneCycle();
    // The new contents prove both variables at once: the address was needed to find the update and
    // the key to accept its signature.
    EXPECT_EQ(contentsOf(executable), newBuild);
}

TEST_F(UpdaterControllerTest, AFailedInstallIsReportedAndNothingIsRelaunched) {
    serveFeed({goodItem()});
    // The executable vanishes between the download and the install.
    events.setOnEvent([this](const std::string& name) {
        if (name == "update_downloaded") {
            QFile::remove(executable);
        }
    });
    runOneCycle();

    // update_installing still appears, because it announces the attempt before its outcome is
    // known. The cycle then schedules the next check as after other failures.
    EXPECT_EQ(events.names(), (Names{"update_check_scheduled", "update_found", "update_downloaded",
                                     "update_installing", "update_failed", "update_check_scheduled"}));
    const AnalyticsProperties failed = events.last("update_failed").value().properties;
    // The download itself succeeded, so the failure is reported with the abort stage and not as a
    // failed download.
    EXPECT_EQ(text(failed, "stage"), "abort");
    EXPECT_EQ(integer(failed, "error_code"), static_cast<std::int64_t>(UpdateErrorCode::installFailed));
    // A failed install must not create the file anew.
    EXPECT_FALSE(QFile::exists(executable));
    EXPECT_TRUE(relaunched.empty());
}

} // namespace
} // namespace sorv
