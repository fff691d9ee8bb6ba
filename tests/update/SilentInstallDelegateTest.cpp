/*
 * Calls the delegate's callbacks directly, with no updater, clock or network behind them, and
 * compares what an EventRecorder receives. Each test creates the recorder before the delegate that
 * is built on it, so the recorder is destroyed last. Property maps are mostly compared whole,
 * which makes an unexpected extra property fail as surely as a missing one. The tests on error
 * text and underlying errors skip the events and look at the static properties() function, which
 * builds the map for an error and a stage name.
 */
#include "update/SilentInstallDelegate.h"

#include "common/EventRecorder.h"

#include <QDir>
#include <gtest/gtest.h>

#include <optional>

namespace sorv {
namespace {

using test::EventRecorder;

// The short version and the build number differ, so a swap of update_version and update_build
// would show.
const UpdateItem kItem{"2.1", "2100", QUrl("https://example.org/sorv"), 10, "sig"};

// A missing key yields a marker that a failed comparison prints, while a value that is not a
// string makes std::get throw.
std::string text(const AnalyticsProperties& p, const std::string& key) {
    const auto it = p.find(key);
    return it == p.end() ? "<absent>" : std::get<std::string>(it->second);
}

TEST(SilentInstallDelegate, DelayIsReportedInWholeMinutes) {
    // Seconds are divided by 60 and the rest is dropped, not rounded: 59.9 gives 0, 119 gives 1,
    // and a day of 86400 gives 1440.
    const struct {
        double seconds;
        std::int64_t minutes;
    } cases[] = {{0, 0}, {59.9, 0}, {60, 1}, {119, 1}, {86'400, 1440}};
    for (const auto& c : cases) {
        EventRecorder events;
        SilentInstallDelegate delegate(events);
        delegate.checkScheduled(c.seconds);
        ASSERT_EQ(events.names(), std::vector<std::string>{"update_check_scheduled"});
        EXPECT_EQ(events.events()[0].properties,
                  (AnalyticsProperties{{"delay_minutes", AnalyticsValue(c.minutes)}}))
            << c.seconds;
    }
}

TEST(SilentInstallDelegate, EachCallbackSendsItsEvent) {
    const UpdateError error = makeUpdateError(UpdateErrorCode::downloadFailed, "boom");
    const AnalyticsProperties itemProperties{{"update_version", "2.1"}, {"update_build", "2100"}};
    // Callbacks that get an item must report its version and build, and those without one send an
    // empty map. noUpdateFound is given an error, yet its event must not mention it.
    const struct {
        const char* name;
        std::function<void(SilentInstallDelegate&)> call;
        std::string event;
        std::optional<AnalyticsProperties> properties; // absent: checked elsewhere
    } cases[] = {
        {"not scheduled", [](auto& d) { d.checkNotScheduled(); }, "update_check_not_scheduled",
         AnalyticsProperties{}},
        {"found", [](auto& d) { d.updateFound(kItem); }, "update_found", itemProperties},
        {"not found", [&](auto& d) { d.noUpdateFound(error); }, "update_not_found", AnalyticsProperties{}},
        {"downloaded", [](auto& d) { d.updateDownloaded(kItem); }, "update_downloaded", itemProperties},
        {"installing", [](auto& d) { d.willInstall(kItem); }, "update_installing", itemProperties},
        {"download failed", [&](auto& d) { d.downloadFailed(kItem, error); }, "update_failed", std::nullopt},
        {"aborted", [&](auto& d) { d.updateAborted(error); }, "update_failed", std::nullopt},
    };
    for (const auto& c : cases) {
        EventRecorder events;
        SilentInstallDelegate delegate(events);
        c.call(delegate);
        // Exactly one event per callback is required. The assertion also guards the index 0 used
        // below.
        ASSERT_EQ(events.names(), std::vector<std::string>{c.event}) << c.name;
        if (c.properties) {
            EXPECT_EQ(events.events()[0].properties, *c.properties) << c.name;
        }
    }
}

// Both callbacks send update_failed, so the stage property is what tells a failed download from an
// aborted cycle.
TEST(SilentInstallDelegate, FailedDownloadCarriesItemAndErrorTogether) {
    EventRecorder events;
    SilentInstallDelegate delegate(events);
    // The cause has its own text, which must not be reported: the expected map below holds just
    // its domain and code.
    UpdateError cause{kNetworkErrorDomain, 401, "server replied: Internal Server Error", {}};
    delegate.downloadFailed(kItem, makeUpdateError(UpdateErrorCode::downloadFailed, "no file", cause));
    delegate.updateAborted(makeUpdateError(UpdateErrorCode::feedInvalid, "bad feed"));

    // Codes are written as plain numbers, so renumbering the error enum would fail here instead of
    // silently changing what is reported.
    const AnalyticsProperties download{
        {"update_version", "2.1"},
        {"update_build", "2100"},
        {"stage", "download"},
        {"error_domain", "sorv.update"},
        {"error_code", std::int64_t(3001)},
        {SilentInstallDelegate::kErrorTextKey, "no file"},
        {"underlying_domain", "QNetworkReply"},
        {"underlying_code", std::int64_t(401)},
    };
    // updateAborted receives no item, and this error has no cause, so the version, build and
    // underlying keys must be absent.
    const AnalyticsProperties abort{
        {"stage", "abort"},
        {"error_domain", "sorv.update"},
        {"error_code", std::int64_t(2002)},
        {SilentInstallDelegate::kErrorTextKey, "bad feed"},
    };
    ASSERT_EQ(events.events().size(), 2u);
    EXPECT_EQ(events.events()[0].properties, download);
    EXPECT_EQ(events.events()[1].properties, abort);
}

TEST(SilentInstallDelegate, ErrorTextHidesTheHomeFolderAndIsCut) {
    const std::string home = QDir::homePath().toStdString();
    // With an empty home path the expected texts below would no longer describe a replacement, so
    // the test stops here.
    ASSERT_FALSE(home.empty());
    const std::string longTail(200, 'x');
    const std::string emoji = "\xF0\x9F\x98\x80"; // one character, two UTF-16 units
    std::string emojis;
    // 170 emojis are 340 UTF-16 units and 680 bytes. The expected 160 emojis show that the limit
    // counts characters, not units or bytes.
    for (int i = 0; i < 170; ++i) {
        emojis += emoji;
    }
    std::string emoji160;
    for (int i = 0; i < 160; ++i) {
        emoji160 += emoji;
    }
    // The e and its combining accent form the 160th character together. A cut by code points would
    // stop after the bare e and lose the accent.
    const std::string accented = std::string(159, 'a') + "e\xCC\x81" + "tail"; // e + combining acute
    // The home folder is replaced before the cut: "~/" plus 200 x is 202 characters, of which "~/"
    // and 158 x remain. Cutting first would leave a shorter text. A text of exactly 160 characters
    // stays whole.
    const struct {
        std::string description;
        std::string expected;
    } cases[] = {
        {"cannot write " + home + "/bin/sorv: see " + home + "/log", "cannot write ~/bin/sorv: see ~/log"},
        {home + "/" + longTail, ("~/" + longTail).substr(0, 160)},
        {std::string(160, 'y'), std::string(160, 'y')},
        {emojis, emoji160},
        {accented, std::string(159, 'a') + "e\xCC\x81"},
        {"", ""},
    };
    for (const auto& c : cases) {
        const AnalyticsProperties p =
            SilentInstallDelegate::properties(UpdateError{"d", 1, c.description, {}}, "abort");
        EXPECT_EQ(text(p, SilentInstallDelegate::kErrorTextKey), c.expected) << c.description;
    }
}

TEST(SilentInstallDelegate, UnderlyingOnlyWhenItIsAnError) {
    UpdateError withError{"outer", 1, "x", {}};
    withError.userInfo[kUnderlyingErrorKey] = UpdateError{"inner", 42, "y", {}};
    UpdateError withText{"outer", 1, "x", {}};
    // A value of another type under the right key is left out without failing, and an error under
    // another key is not taken for the cause.
    withText.userInfo[kUnderlyingErrorKey] = std::string("not an error");
    UpdateError otherKey{"outer", 1, "x", {}};
    otherKey.userInfo["something_else"] = UpdateError{"inner", 42, "y", {}};
    const struct {
        const char* name;
        UpdateError error;
        bool hasUnderlying;
    } cases[] = {
        {"underlying error", withError, true},
        {"underlying text", withText, false},
        {"other key", otherKey, false},
        {"none", UpdateError{"outer", 1, "x", {}}, false},
    };
    for (const auto& c : cases) {
        const AnalyticsProperties p = SilentInstallDelegate::properties(c.error, "abort");
        EXPECT_EQ(p.count("underlying_domain"), c.hasUnderlying ? 1u : 0u) << c.name;
        EXPECT_EQ(p.count("underlying_code"), c.hasUnderlying ? 1u : 0u) << c.name;
        if (c.hasUnderlying) {
            EXPECT_EQ(text(p, "underlying_domain"), "inner");
            EXPECT_EQ(std::get<std::int64_t>(p.at("underlying_code")), 42);
        }
    }
}

TEST(SilentInstallDelegate, InstallsAtOnceAndAnswersTrue) {
    EventRecorder events;
    SilentInstallDelegate delegate(events);
    int installs = 0;
    // The install callback has to run inside the call, since the counter is read right after it
    // returns. No event is expected, as update_installing belongs to willInstall.
    EXPECT_TRUE(delegate.installOnQuitRequested(kItem, [&] { ++installs; }));
    EXPECT_EQ(installs, 1);
    EXPECT_TRUE(events.events().empty());
}

} // namespace
} // namespace sorv
