#pragma once

#include "update/UpdateItem.h"

#include <QByteArray>
#include <QUrl>

#include <optional>
#include <string>
#include <vector>

// The update feed: an RSS 2.0 document whose items each carry an enclosure with the new executable.
// Version, short version and signature are read by their local names, as enclosure attributes or as child
// elements of the item, whichever namespace prefix the feed gives them:
//
//   <rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle">
//     <channel><item>
//       <sparkle:version>1.3</sparkle:version>
//       <sparkle:shortVersionString>1.3</sparkle:shortVersionString>
//       <enclosure url="https://example.org/sorv-1.3" length="123456"
//                  sparkle:edSignature="BASE64 OF 64 BYTES" type="application/octet-stream"/>
//     </item></channel>
//   </rss>
namespace sorv::appcast {

struct Feed {
    std::optional<std::vector<UpdateItem>> items; // nothing when the document is not a readable feed
    std::string error;                            // why not, when items is absent
};

// Items are left out unless their enclosure address, resolved against the feed's own, is one updates are
// fetched from (https; plain http only to a loopback host) and their version holds a number.
Feed parse(const QByteArray& document, const QUrl& feedUrl);

// The item with the highest build version above currentVersion; nothing when none is newer.
std::optional<UpdateItem> newestUpdate(const std::vector<UpdateItem>& items,
                                       const std::string& currentVersion);

} // namespace sorv::appcast
