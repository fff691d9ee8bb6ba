/*
 * Reads small text files into buffers and picks numbers, names and fields out of their text. The
 * readers open, read and close within one call, while the parsers work on text they are handed and
 * touch no file. Returned views point into the caller's buffer or text and must not outlive it. A
 * parser that lacks a field it needs answers nothing rather than a guess.
 */
#include "platform/linux/ProcFiles.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>

namespace sorv::platform::procfiles {

namespace {

// Closes the descriptor on each way out of a reader. Copying is deleted because two owners would
// close the same number twice, the second time perhaps after it was given to another file.
class FileHandle {
public:
    explicit FileHandle(const char* path, int flags = 0) : fd_(::open(path, O_RDONLY | O_CLOEXEC | flags)) {}
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    ~FileHandle() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    int get() const { return fd_; }

private:
    int fd_;
};

ssize_t readRetrying(int fd, char* buffer, std::size_t size) {
    for (;;) {
        const ssize_t n = ::read(fd, buffer, size);
        // EINTR means that a signal came before any data, not that the file failed, so the read is
        // tried again.
        if (n >= 0 || errno != EINTR) {
            return n;
        }
    }
}

bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Everything up to the end or until the buffer is full.
std::optional<std::string_view> readToEnd(const FileHandle& file, char* buffer, std::size_t capacity) {
    // Catches a failed open, so readAll can pass its handle on unchecked.
    if (file.get() < 0) {
        return std::nullopt;
    }
    std::size_t used = 0;
    while (used < capacity) {
        const ssize_t n = readRetrying(file.get(), buffer + used, capacity - used);
        if (n < 0) {
            return std::nullopt;
        }
        // Only a read of 0 bytes marks the end; a short one just moves the loop on. An empty file
        // therefore gives an empty view, not nothing.
        if (n == 0) {
            break;
        }
        used += static_cast<std::size_t>(n);
    }
    return std::string_view(buffer, used);
}

} // namespace

std::optional<std::string_view> readOnce(const char* path, char* buffer, std::size_t capacity) {
    const FileHandle file(path);
    if (file.get() < 0) {
        return std::nullopt;
    }
    // A file longer than the buffer is cut at `capacity`, and the caller gets no sign of it.
    const ssize_t n = readRetrying(file.get(), buffer, capacity);
    if (n < 0) {
        return std::nullopt;
    }
    return std::string_view(buffer, static_cast<std::size_t>(n));
}

std::optional<std::string_view> readAll(const char* path, char* buffer, std::size_t capacity) {
    // The temporary handle lives until the whole expression is done, so the file stays open while
    // it is read.
    return readToEnd(FileHandle(path), buffer, capacity);
}

std::optional<std::string_view> readRegular(const char* path, char* buffer, std::size_t capacity) {
    // O_NONBLOCK keeps the open from waiting for a FIFO's writer, and O_NOCTTY keeps a terminal
    // from becoming the process's controlling one.
    const FileHandle file(path, O_NONBLOCK | O_NOCTTY);
    struct stat status {};
    // The type is asked of the open descriptor, not of the path, so the file checked is the very
    // file read.
    if (file.get() < 0 || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        return std::nullopt;
    }
    return readToEnd(file, buffer, capacity);
}

std::optional<std::string> readTrimmed(const std::string& path) {
    char buffer[4096];
    const auto text = readAll(path.c_str(), buffer, sizeof buffer);
    if (!text) {
        return std::nullopt;
    }
    std::string_view view = *text;
    while (!view.empty() && isBlank(view.front())) {
        view.remove_prefix(1);
    }
    while (!view.empty() && isBlank(view.back())) {
        view.remove_suffix(1);
    }
    // Copies the text, since the view points into the local buffer. Text of blanks alone gives an
    // empty string, not nothing.
    return std::string(view);
}

std::optional<std::uint64_t> takeNumber(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && isBlank(text[start])) {
        ++start;
    }
    std::uint64_t value = 0;
    const char* first = text.data() + start;
    const char* last = text.data() + text.size();
    // from_chars takes no sign for an unsigned type and refuses a value beyond 64 bits, so "-5"
    // answers nothing. `text` is then left where it was.
    const auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end == first) {
        return std::nullopt;
    }
    // " 123 kB" leaves " kB", so repeated calls walk along a row of numbers.
    text.remove_prefix(static_cast<std::size_t>(end - text.data()));
    return value;
}

std::optional<std::uint64_t> keyedValue(std::string_view text, std::string_view key) {
    std::size_t at = 0;
    while (at < text.size()) {
        // The last line may lack its newline: npos is then brought down to the text's size, and
        // the loop ends after that line.
        const std::size_t lineEnd = std::min(text.find('\n', at), text.size());
        const std::string_view line = text.substr(at, lineEnd - at);
        // The colon must follow at once, so the key "Swap" does not match "SwapTotal:".
        if (line.size() > key.size() && line.starts_with(key) && line[key.size()] == ':') {
            std::string_view rest = line.substr(key.size() + 1);
            // The first matching line decides, even if no number follows. Searching within that
            // line alone keeps a number on the next one from being taken.
            return takeNumber(rest);
        }
        at = lineEnd + 1;
    }
    return std::nullopt;
}

std::string validUtf8(std::string_view bytes) {
    static constexpr std::string_view replacement = "\xEF\xBF\xBD";
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const auto lead = static_cast<unsigned char>(bytes[i]);
        if (lead < 0x80) {
            out.push_back(static_cast<char>(lead));
            ++i;
            continue;
        }
        // Stays 0 for a byte that cannot start a sequence: a stray continuation byte, C0, C1, or
        // F5 and above. Such a byte is replaced on its own.
        std::size_t length = 0;
        unsigned char low = 0x80;
        unsigned char high = 0xBF;
        if (lead >= 0xC2 && lead <= 0xDF) {
            length = 2;
        } else if (lead >= 0xE0 && lead <= 0xEF) {
            length = 3;
            low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong forms
            high = lead == 0xED ? 0x9F : 0xBF; // no surrogates
        } else if (lead >= 0xF0 && lead <= 0xF4) {
            length = 4;
            low = lead == 0xF0 ? 0x90 : 0x80;
            high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
        }
        // A maximal valid prefix of a broken sequence is replaced by one U+FFFD.
        std::size_t taken = 1;
        bool valid = length != 0;
        for (std::size_t k = 1; valid && k < length; ++k) {
            if (i + k >= bytes.size()) {
                valid = false;
                break;
            }
            const auto c = static_cast<unsigned char>(bytes[i + k]);
            // The narrowed range applies to the second byte alone; later ones may be anything from
            // 80 to BF.
            const unsigned char lo = k == 1 ? low : 0x80;
            const unsigned char hi = k == 1 ? high : 0xBF;
            if (c < lo || c > hi) {
                valid = false;
                break;
            }
            ++taken;
        }
        if (valid) {
            out.append(bytes.substr(i, length));
            i += length;
        } else {
            out.append(replacement);
            // Goes on at the byte that broke the sequence, which may start a valid one. E2 82 41
            // takes two bytes for one U+FFFD, then copies 41 as "A".
            i += taken;
        }
    }
    return out;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 0xcbf29ce484222325ULL;
    for (const char c : text) {
        // Without the cast, a byte above 7F could be sign-extended and flip the upper bits of the
        // hash too.
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ULL;
    }
    return hash;
}

namespace {
// Stops before a newline without passing it, so once the line is used up, further calls give an
// empty token.
std::string_view nextToken(std::string_view& text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    std::size_t end = start;
    while (end < text.size() && text[end] != ' ' && text[end] != '\n') {
        ++end;
    }
    const std::string_view token = text.substr(start, end - start);
    text.remove_prefix(end);
    return token;
}

// The name between the first '(' and `close`, the last ')'.
std::optional<std::string_view> nameBefore(std::string_view text, std::size_t close) {
    // Without a '(' find gives npos, which the test below catches as well. "7 (a (b)) S" gives "a
    // (b)".
    const std::size_t open = text.find('(');
    if (open >= close) {
        return std::nullopt;
    }
    return text.substr(open + 1, close - open - 1);
}

} // namespace

std::optional<std::string_view> statName(std::string_view text) {
    const std::size_t close = text.rfind(')');
    return close == std::string_view::npos ? std::nullopt : nameBefore(text, close);
}

// The name (field 2) stands in parentheses and may itself hold spaces and parentheses, so the fields
// are counted from the last ')'.
std::optional<StatFields> parseStat(std::string_view text) {
    const std::size_t close = text.rfind(')');
    if (close == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view rest = text.substr(close + 1);
    StatFields fields;
    // A missing '(' leaves the hash at 0 and does not fail the parse.
    if (const auto name = nameBefore(text, close)) {
        fields.nameHash = fnv1a(*name);
    }
    // Fields count from 1, and the first after the name is field 3. Unused ones are still stepped
    // over, and a line that ends before field 22 answers nothing.
    for (int field = 3; field <= 22; ++field) {
        const std::string_view token = nextToken(rest);
        if (token.empty()) {
            return std::nullopt;
        }
        bool ok = true;
        switch (field) {
        case 3:
            fields.state = token.front();
            break;
        case 4:
            ok = parseNumber(token, fields.parent);
            break;
        case 9:
            ok = parseNumber(token, fields.flags);
            break;
        case 14:
            ok = parseNumber(token, fields.userTicks);
            break;
        case 15:
            ok = parseNumber(token, fields.systemTicks);
            break;
        case 22:
            ok = parseNumber(token, fields.startTicks);
            break;
        default:
            break;
        }
        if (!ok) {
            return std::nullopt;
        }
    }
    return fields;
}

std::optional<StatmPages> parseStatm(std::string_view text) {
    // Called to move `text` past the first field. If it fails, `text` stays put and the next call
    // fails as well.
    takeNumber(text); // size
    const auto resident = takeNumber(text);
    const auto shared = takeNumber(text);
    if (!resident || !shared) {
        return std::nullopt;
    }
    return StatmPages{*resident, *shared};
}

std::optional<CpuTicks> parseCpuTicks(std::string_view text) {
    // The totals line comes first; the per-CPU and interrupt lines after it are not needed.
    if (!text.starts_with("cpu ")) {
        return std::nullopt;
    }
    // Without a newline, npos - 3 is still far beyond the text, so substr takes all that is left.
    std::string_view line = text.substr(3, text.find('\n') - 3);
    // user nice system idle iowait irq softirq steal; kernels before 2.6.11 stop early.
    std::array<std::uint64_t, 8> values{};
    std::size_t count = 0;
    while (count < values.size()) {
        const auto value = takeNumber(line);
        if (!value) {
            break;
        }
        values[count++] = *value;
    }
    // Idle time is the fourth value, so fewer are of no use. Later ones that are absent count as
    // 0.
    if (count < 4) {
        return std::nullopt;
    }
    CpuTicks ticks;
    ticks.user = values[0];
    ticks.nice = values[1];
    // "cpu 10 0 5 80 3 1 1 0" gives a system time of 5 + 1 + 1 + 0 = 7 and an idle time of 80 + 3
    // = 83.
    ticks.system = values[2] + values[5] + values[6] + values[7];
    ticks.idle = values[3] + values[4];
    return ticks;
}

std::optional<int> memoryStatusLevel(std::string_view meminfo) {
    const auto total = keyedValue(meminfo, "MemTotal");
    const auto available = keyedValue(meminfo, "MemAvailable");
    if (!total || !available || *total == 0) {
        return std::nullopt;
    }
    // Odd values must not wrap: a hundred times the available amount can exceed 64 bits, and a kernel
    // may report more available than total.
    const unsigned __int128 percent = static_cast<unsigned __int128>(*available) * 100 / *total;
    // The division rounds down: 2999 available of 8000 is 37.
    return static_cast<int>(std::min<unsigned __int128>(percent, 100));
}

bool swapInUse(std::string_view meminfo) {
    const auto total = keyedValue(meminfo, "SwapTotal");
    const auto free = keyedValue(meminfo, "SwapFree");
    // A missing entry, or more free than total, counts as no swap in use.
    return total && free && *total > *free;
}

} // namespace sorv::platform::procfiles
