#pragma once

#include "platform/HostStatistics.h"

#include <sys/types.h>

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace sorv::platform::procfiles {

// Reads a kernel text file into a caller's buffer with plain system calls, so that reading costs no
// allocation. `readOnce` makes a single read: procfs hands out small files such as stat and statm whole
// in one. `readAll` reads until the end or until the buffer is full. Both answer the bytes read, or
// nothing when the file cannot be opened or read.
std::optional<std::string_view> readOnce(const char* path, char* buffer, std::size_t capacity);
std::optional<std::string_view> readAll(const char* path, char* buffer, std::size_t capacity);
// `readAll` of a regular file only, opened without blocking: a FIFO or a device in the file's place answers
// nothing rather than hold the reader.
std::optional<std::string_view> readRegular(const char* path, char* buffer, std::size_t capacity);

// A whole small file as a string without surrounding whitespace; nothing when unreadable.
std::optional<std::string> readTrimmed(const std::string& path);

// The first unsigned decimal number at the start of `text` after blanks; moves `text` past it.
std::optional<std::uint64_t> takeNumber(std::string_view& text);

// The number that follows "key:" at the start of a line of a "Key:   value [kB]" file
// (meminfo, status).
std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view key);

// The whole of `token` as a decimal number.
template <class Number> bool parseNumber(std::string_view token, Number& value) {
    const auto [end, error] = std::from_chars(token.data(), token.data() + token.size(), value);
    return error == std::errc() && end == token.data() + token.size();
}

std::uint64_t fnv1a(std::string_view text);

// The fields of /proc/PID/stat that Sorv reads.
struct StatFields {
    std::uint64_t nameHash = 0;
    char state = '?';
    pid_t parent = 0;
    std::uint64_t flags = 0;
    std::uint64_t userTicks = 0;
    std::uint64_t systemTicks = 0;
    std::uint64_t startTicks = 0;
};
std::optional<StatFields> parseStat(std::string_view text);
// The name (field 2) of a stat line: the same name as the comm file shows.
std::optional<std::string_view> statName(std::string_view text);

// The resident and shared pages of /proc/PID/statm (its second and third fields).
struct StatmPages {
    std::uint64_t resident = 0;
    std::uint64_t shared = 0;
    bool operator==(const StatmPages&) const = default;
};
std::optional<StatmPages> parseStatm(std::string_view text);

// The "cpu" line of /proc/stat: interrupt and stolen time count as system time, waiting for I/O as idle.
std::optional<CpuTicks> parseCpuTicks(std::string_view text);

// 100 × MemAvailable / MemTotal of /proc/meminfo, at most 100.
std::optional<int> memoryStatusLevel(std::string_view meminfo);
// Whether meminfo shows any swap in use.
bool swapInUse(std::string_view meminfo);

// The text with every invalid UTF-8 sequence replaced by U+FFFD.
std::string validUtf8(std::string_view bytes);

} // namespace sorv::platform::procfiles
