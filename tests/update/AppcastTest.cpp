/*
 * Checks how an update feed in XML becomes a list of items and how the newest one is chosen.
 * Parsing gives either a list, which may be empty, or an error text. Items that lack an enclosure,
 * a usable version or a fetchable address are dropped at that stage, so newestUpdate compares only
 * items that could be installed from their address. Versions and signatures may stand as
 * attributes of the enclosure or as elements beside it.
 */
#include "update/Appcast.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

// Also the base for relative addresses: files/sorv-1.3 takes the place of appcast.xml, which gives
// the path /sorv/files/sorv-1.3.
const QUrl kFeed("https://updates.example.org/sorv/appcast.xml");

TEST(Appcast, ReadsItemsInEitherForm) {
    const QByteArray xml = R"(<?xml version="1.0" encoding="utf-8"?>
<rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
  <channel>
    <title>Sorv</title>
    <item>
      <title>Attributes</title>
      <enclosure url="https://cdn.example.org/sorv-1.2" length="1234" type="application/octet-stream"
                 sparkle:version="120" sparkle:shortVersionString="1.2" sparkle:edSignature=" c2ln "/>
    </item>
    <item>
      <title>Elements</title>
      <sparkle:version>130</sparkle:version>
      <sparkle:shortVersionString>1.3</sparkle:shortVersionString>
      <description><![CDATA[<p>Notes</p>]]></description>
      <enclosure url="files/sorv-1.3" length="99" sparkle:edSignature="AAAA"/>
    </item>
    <item>
      <title>No short version, no length, no signature</title>
      <enclosure url="https://cdn.example.org/sorv-1.4" sparkle:version="140"/>
    </item>
    <item>
      <title>Signature as an element</title>
      <sparkle:version>160</sparkle:version>
      <sparkle:edSignature> ZWxlbWVudA== </sparkle:edSignature>
      <enclosure url="https://cdn.example.org/sorv-1.6" length="7"/>
    </item>
    <item><title>No enclosure</title><sparkle:version>150</sparkle:version></item>
    <item><title>No version</title><enclosure url="https://cdn.example.org/x" length="1"/></item>
  </channel>
</rss>)";
    const appcast::Feed feed = appcast::parse(xml, kFeed);
    ASSERT_TRUE(feed.items) << feed.error;
    // Six items go in and four come out. The one without an enclosure and the one without a
    // version are dropped, while a missing length or signature does not cost an item its place.
    ASSERT_EQ(feed.items->size(), 4u);
    const UpdateItem& a = (*feed.items)[0];
    EXPECT_EQ(a.buildVersion, "120");
    EXPECT_EQ(a.displayVersion, "1.2");
    EXPECT_EQ(a.url, QUrl("https://cdn.example.org/sorv-1.2"));
    EXPECT_EQ(a.length, 1234);
    // The blanks around the signature are trimmed, in the attribute here and in the element form
    // below.
    EXPECT_EQ(a.edSignature, "c2ln");
    const UpdateItem& b = (*feed.items)[1];
    EXPECT_EQ(b.buildVersion, "130");
    EXPECT_EQ(b.displayVersion, "1.3");
    EXPECT_EQ(b.url, QUrl("https://updates.example.org/sorv/files/sorv-1.3"));
    EXPECT_EQ(b.length, 99);
    const UpdateItem& c = (*feed.items)[2];
    // Without a short version the build version is shown instead.
    EXPECT_EQ(c.displayVersion, "140");
    EXPECT_FALSE(c.length);
    EXPECT_TRUE(c.edSignature.empty());
    const UpdateItem& d = (*feed.items)[3];
    EXPECT_EQ(d.buildVersion, "160");
    EXPECT_EQ(d.edSignature, "ZWxlbWVudA==");
}

TEST(Appcast, BrokenDocumentsAreNotFeeds) {
    // The last two are well-formed XML, yet they lack an rss root with a channel in it. Each case
    // must give an error text as well as no list, so that a failure can be reported.
    const struct {
        const char* name;
        QByteArray xml;
    } cases[] = {
        {"empty", ""},
        {"not xml", "HTTP error page"},
        {"cut off", "<rss version=\"2.0\"><channel><item><enclosure url=\"https://x/y\""},
        {"unclosed", "<rss><channel><item></channel></rss>"},
        {"other root", "<html><body><channel/></body></html>"},
        {"no channel", "<rss version=\"2.0\"/>"},
    };
    for (const auto& c : cases) {
        const appcast::Feed feed = appcast::parse(c.xml, kFeed);
        EXPECT_FALSE(feed.items) << c.name;
        EXPECT_FALSE(feed.error.empty()) << c.name;
    }
}

TEST(Appcast, AnEmptyChannelIsAFeedWithoutItems) {
    const appcast::Feed feed =
        appcast::parse("<rss version=\"2.0\"><channel><title>t</title></channel></rss>", kFeed);
    // A list that is present but empty keeps a feed with nothing to offer apart from a document
    // that could not be read, where the list is absent.
    ASSERT_TRUE(feed.items);
    EXPECT_TRUE(feed.items->empty());
}

TEST(Appcast, NewestUpdateIsTheHighestAboveTheRunningVersion) {
    auto item = [](const char* v) { return UpdateItem{v, v, QUrl("https://x/" + QString(v)), 1, "s"}; };
    // The parts of a version compare as numbers, so 1.10 is above 1.9, which a comparison as text
    // would reverse. 1.10b1 ranks below 1.10, and 1.10.0 counts as the same version. The highest
    // stands neither first nor last, so taking an item by its place in the list would fail.
    const std::vector<UpdateItem> items{item("1.9"), item("1.10"), item("1.2"), item("1.10b1")};
    const struct {
        const char* current;
        std::optional<std::string> expected;
    } cases[] = {
        {"1.8", "1.10"},        {"1.9", "1.10"},          {"1.10b1", "1.10"},
        {"1.10", std::nullopt}, {"1.10.0", std::nullopt}, {"2.0", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto best = appcast::newestUpdate(items, c.current);
        EXPECT_EQ(best ? std::optional<std::string>(best->buildVersion) : std::nullopt, c.expected)
            << c.current;
    }
    EXPECT_FALSE(appcast::newestUpdate({}, "1.0"));
}

// An item that could never be fetched or compared is left out as the feed is read, so that it cannot stand
// for the newest and hide a good item of the same feed.
TEST(Appcast, ItemsWithoutAFetchableAddressOrANumberedVersionAreLeftOut) {
    const struct {
        const char* what;
        const char* enclosure;
    } cases[] = {
        {"address that does not parse", R"(url="https://[cdn.example.org/sorv-9" sparkle:version="900")"},
        {"plain http", R"(url="http://cdn.example.org/sorv-9" sparkle:version="900")"},
        {"another scheme", R"(url="ftp://cdn.example.org/sorv-9" sparkle:version="900")"},
        {"no host", R"(url="https:///sorv-9" sparkle:version="900")"},
        {"a file", R"(url="file:///tmp/sorv-9" sparkle:version="900")"},
        {"empty address", R"(url="" sparkle:version="900")"},
        {"version without a number", R"(url="https://cdn.example.org/sorv-9" sparkle:version="latest")"},
        {"empty version", R"(url="https://cdn.example.org/sorv-9" sparkle:version=" ")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The bad item comes first, and where its version is a number it is 900, so it would win
        // over 200 if it were kept. The sparkle prefix is bound to a mere s here, and the version
        // is still read.
        const QByteArray xml =
            QByteArray(R"(<rss version="2.0" xmlns:sparkle="s"><channel>)") + "<item><enclosure " +
            c.enclosure + " length=\"1\"/></item>" +
            R"(<item><enclosure url="https://cdn.example.org/sorv-2" sparkle:version="200"/></item>)" +
            "</channel></rss>";
        const appcast::Feed feed = appcast::parse(xml, kFeed);
        ASSERT_TRUE(feed.items) << feed.error;
        ASSERT_EQ(feed.items->size(), 1u);
        const auto newest = appcast::newestUpdate(*feed.items, "100");
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->buildVersion, "200");
        EXPECT_EQ(newest->url, QUrl("https://cdn.example.org/sorv-2"));
    }
}

// Relative addresses are taken against a feed on a loopback host over plain http, as updates are fetched.
TEST(Appcast, RelativeAddressOfALoopbackFeedIsKept) {
    // The address takes the scheme, host and port of the feed and replaces feed.xml, which gives
    // the path /files/sorv-2. Plain http is kept for this loopback host, though the cases above
    // drop it for a remote one.
    const appcast::Feed feed = appcast::parse(
        R"(<rss xmlns:sparkle="s"><channel><item><enclosure url="files/sorv-2" sparkle:version="2"/></item></channel></rss>)",
        QUrl("http://127.0.0.1:8080/feed.xml"));
    ASSERT_TRUE(feed.items);
    ASSERT_EQ(feed.items->size(), 1u);
    EXPECT_EQ((*feed.items)[0].url, QUrl("http://127.0.0.1:8080/files/sorv-2"));
}

} // namespace
} // namespace sorv
