#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

namespace sorv {

// A failure of the update cycle, shaped like a platform error object so that analytics can report the
// domain and code of both the failure and what caused it.
struct UpdateError {
    std::string domain;
    std::int64_t code = 0;
    std::string localizedDescription;
    // Under kUnderlyingErrorKey, the UpdateError that caused this one, when there is one.
    std::map<std::string, std::any> userInfo;
};

inline constexpr const char* kUnderlyingErrorKey = "underlying_error";
inline constexpr const char* kUpdateErrorDomain = "sorv.update";
inline constexpr const char* kNetworkErrorDomain = "QNetworkReply";

enum class UpdateErrorCode : std::int64_t {
    noUpdate = 1001,
    feedUnavailable = 2001,
    feedInvalid = 2002,
    insecureAddress = 2003,
    downloadFailed = 3001,
    lengthMismatch = 3002,
    signatureInvalid = 3003,
    tooLarge = 3004, // the feed or the update is beyond what the updater takes
    installFailed = 4001,
};

UpdateError makeUpdateError(UpdateErrorCode code, std::string description,
                            std::optional<UpdateError> underlying = std::nullopt);

// The error under kUnderlyingErrorKey; nothing when the value there is absent or not an UpdateError.
const UpdateError* underlyingError(const UpdateError& error);

} // namespace sorv
