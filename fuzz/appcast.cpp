// The update feed.
#include "update/Appcast.h"
#include "FuzzCheck.h"
#include "update/UpdateDownloader.h"
#include "update/VersionComparison.h"

#include <cstddef>
#include <cstdint>

using namespace sorv;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray document(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const appcast::Feed feed = appcast::parse(document, QUrl("https://updates.example.org/sorv/appcast.xml"));
    if (!feed.items) {
        FUZZ_CHECK(!feed.error.empty());
        return 0;
    }
    // Every item kept can be fetched and ordered.
    for (const UpdateItem& item : *feed.items) {
        FUZZ_CHECK(UpdateDownloader::isAllowedAddress(item.url));
        FUZZ_CHECK(isReadableVersion(item.buildVersion));
        FUZZ_CHECK(!item.displayVersion.empty());
        FUZZ_CHECK(!item.length || *item.length >= 0);
    }
    // The ordering is one: either way round it gives opposite answers, and the newest is above every other.
    for (const UpdateItem& a : *feed.items) {
        for (const UpdateItem& b : *feed.items) {
            FUZZ_CHECK(compareVersions(a.buildVersion, b.buildVersion) ==
                       (0 <=> compareVersions(b.buildVersion, a.buildVersion)));
        }
    }
    if (const auto newest = appcast::newestUpdate(*feed.items, "1.0")) {
        FUZZ_CHECK(compareVersions(newest->buildVersion, "1.0") > 0);
        for (const UpdateItem& item : *feed.items) {
            FUZZ_CHECK(compareVersions(item.buildVersion, newest->buildVersion) <= 0);
        }
    }
    return 0;
}
