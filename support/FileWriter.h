#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace sorv {

// The one way Sorv writes a file. A file is replaced whole or left byte for byte as it was, and a failure
// (a full disk, a read-only folder, a file size limit) is answered to the caller, never taken for success.
namespace fileWriter {

// Why a write failed, as the system put it ("No space left on device"); nothing when it succeeded.
using Failure = std::optional<std::string>;

// Writes `bytes` to a new file beside `path`, checking every write, syncs it and renames it over `path`.
// A file that was there keeps its permissions; a new one gets 0666 less the umask. A link is followed,
// so that the file it names is replaced. On failure the new file is removed and `path` is untouched.
[[nodiscard]] Failure replace(const std::string& path, std::string_view bytes);

// Adds `bytes` at the end of `path`, making it when missing. A write that fails part way cuts the file
// back to the length it had, so that no half line is left at its end.
[[nodiscard]] Failure append(const std::string& path, std::string_view bytes);

// Writes all of `bytes` to an open descriptor, again after short writes and interruptions.
[[nodiscard]] Failure writeAll(int descriptor, std::string_view bytes);

// What Sorv does with the outcome of saving one of its files: the first failure says so in one line on
// stderr, naming the file; later failures of the same file stay quiet until a save of it succeeds again.
// Answers whether the save succeeded. Safe from any thread.
bool reported(const std::string& path, const Failure& failure);

// replace() and append(), each reported.
bool save(const std::string& path, std::string_view bytes);
bool saveAppending(const std::string& path, std::string_view bytes);

} // namespace fileWriter

} // namespace sorv
