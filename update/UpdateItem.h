#pragma once

#include <QUrl>

#include <cstdint>
#include <optional>
#include <string>

namespace sorv {

// One update that the feed offers.
struct UpdateItem {
    std::string displayVersion;         // the version people read
    std::string buildVersion;           // the version compared with the running one
    QUrl url;                           // the new executable
    std::optional<std::int64_t> length; // its size in bytes, as the feed states it
    std::string edSignature;            // base64 Ed25519 signature of the whole file
};

} // namespace sorv
