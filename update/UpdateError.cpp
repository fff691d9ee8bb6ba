/*
 * Wraps a cause inside an error's userInfo and finds it again. The pointer handed back points into
 * the outer error, so it must not outlive it.
 */
#include "update/UpdateError.h"

#include <utility>

namespace sorv {

UpdateError makeUpdateError(UpdateErrorCode code, std::string description,
                            std::optional<UpdateError> underlying) {
    UpdateError error{kUpdateErrorDomain, static_cast<std::int64_t>(code), std::move(description), {}};
    if (underlying) {
        error.userInfo.emplace(kUnderlyingErrorKey, std::move(*underlying));
    }
    return error;
}

const UpdateError* underlyingError(const UpdateError& error) {
    const auto it = error.userInfo.find(kUnderlyingErrorKey);
    // The pointer form of any_cast gives null on another type instead of throwing.
    return it == error.userInfo.end() ? nullptr : std::any_cast<UpdateError>(&it->second);
}

} // namespace sorv
