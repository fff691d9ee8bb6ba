#include "update/Appcast.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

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
    ASSERT_EQ(feed.items->size(), 4u);
    const UpdateItem& a = (*feed.items)[0];
    EXPECT_EQ(a.buildVersion, "120");
    EXPECT_EQ(a.displayVersion, "1.2");
    EXPECT_EQ(a.url, QUrl("https://cdn.example.org/sorv-1.2"));
    EXPECT_EQ(a.length, 1234);
    EXPECT_EQ(a.edSignature, "c2ln");
    const UpdateItem& b = (*feed.items)[1];
    EXPECT_EQ(b.buildVersion, "130");
    EXPECT_EQ(b.displayVersion, "1.3");
    EXPECT_EQ(b.url, QUrl("https://updates.example.org/sorv/files/sorv-1.3"));
    EXPECT_EQ(b.length, 99);
    const UpdateItem& c = (*feed.items)[2];
    EXPECT_EQ(c.displayVersion, "140");
    EXPECT_FALSE(c.length);
    EXPECT_TRUE(c.edSignature.empty());
    const UpdateItem& d = (*feed.items)[3];
    EXPECT_EQ(d.buildVersion, "160");
    EXPECT_EQ(d.edSignature, "ZWxlbWVudA==");
}

TEST(Appcast, BrokenDocumentsAreNotFeeds) {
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
    ASSERT_TRUE(feed.items);
    EXPECT_TRUE(feed.items->empty());
}

TEST(Appcast, NewestUpdateIsTheHighestAboveTheRunningVersion) {
    auto item = [](const char* v) { return UpdateItem{v, v, QUrl("https://x/" + QString(v)), 1, "s"}; };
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

} // namespace
} // namespace sorv
