#include "platform/linux/KdeGlobals.h"

#include "platform/linux/ProcFiles.h"

#include <QFile>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cctype>

namespace sorv::platform::KdeGlobals {
namespace {

// The whole of a regular file of at most `largestFile` bytes; nothing for anything else. Opened without
// blocking, so that a FIFO in the file's place cannot hold the main thread.
std::optional<std::string> contentsOf(const QString& path) {
    // A byte more than a file may hold, so that a larger one, even one that grows while read, is caught.
    std::string text(largestFile + 1, '\0');
    const std::optional<std::string_view> read =
        procfiles::readRegular(QFile::encodeName(path).constData(), text.data(), text.size());
    if (!read || read->size() > largestFile) {
        return std::nullopt;
    }
    text.resize(read->size());
    return text;
}

// The blanks KConfig trims (QByteArray's), whatever the locale says of other bytes.
bool isBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

struct Header {
    std::string group;      // the names of nested groups ("[A][B]") joined as KConfig joins them
    bool locked = false;    // "[Group][$i]"
    bool locksFile = false; // "[$i]" with no group before it
};

// A line starting with '['; nothing where a ']' is missing. "[$i]" is a lock only as the last thing on the
// line, and what follows the last ']' counts only where it starts another name.
std::optional<Header> parseHeader(std::string_view line) {
    Header header;
    std::size_t start = 1;
    for (;;) {
        const std::size_t end = line.find(']', start);
        if (end == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view part = line.substr(start, end - start);
        if (part == "$i" && end + 1 == line.size()) {
            (header.group.empty() ? header.locksFile : header.locked) = true;
        } else {
            if (!header.group.empty()) {
                header.group += '\x1d';
            }
            header.group += part;
        }
        start = end + 2;
        if (start > line.size() || line[end + 1] != '[') {
            return header;
        }
    }
}

struct Entry {
    std::string_view key;
    std::optional<std::string_view> value; // nothing for "Key[$d]", which deletes the key
    bool locked = false;                   // "Key[$i]="
    bool localized = false;                // "Key[de]=": a translation, not the key's own entry
};

// A line of a group; nothing where KConfig skips it (no key, a ']' or '=' missing, two locales).
std::optional<Entry> parseEntry(std::string_view line) {
    const std::size_t equals = line.find('=');
    std::string_view key = trimmed(line.substr(0, equals));
    if (key.empty()) {
        return std::nullopt;
    }
    Entry entry;
    // Options and a locale come off the key's end, the last first; what follows their ']' goes with them,
    // and the blanks before their '[' stay in the key.
    for (std::size_t open = key.rfind('['); open != std::string_view::npos; open = key.rfind('[')) {
        const std::size_t close = key.find(']', open);
        if (close == std::string_view::npos) {
            return std::nullopt;
        }
        if (close > open + 1 && key[open + 1] == '$') {
            for (const char option : key.substr(open + 2, close - open - 2)) {
                if (option == 'i') {
                    entry.locked = true;
                } else if (option == 'd') {
                    // The unlocalized key left of it, locked only by the options read before.
                    return Entry{key.substr(0, open), std::nullopt, entry.locked, false};
                }
            }
        } else if (entry.localized) {
            return std::nullopt;
        } else {
            entry.localized = true;
        }
        key = key.substr(0, open);
    }
    if (equals == std::string_view::npos) {
        return std::nullopt;
    }
    entry.key = key;
    entry.value = trimmed(line.substr(equals + 1));
    return entry;
}

// What the files read so far say of the key asked for.
struct Reading {
    std::optional<std::string> value;
    bool keyLocked = false;
    bool groupLocked = false; // by a locked header in a file read before: its entries count no more
};

// Reads one file's word on `key` into `reading`; true where the file locks itself whole, which ends the
// cascade.
bool readInto(Reading& reading, std::string_view text, std::string_view group, std::string_view key) {
    bool fileLocked = false;
    bool headerLocked = false;
    bool inGroup = false; // before the first header, in KConfig's default group, never asked for here
    // A group locked here refuses the later files' entries only: this file's own may still follow.
    bool locksGroup = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = trimmed(text.substr(0, end));
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        if (line.front() == '[') {
            headerLocked = fileLocked;
            const std::optional<Header> header = parseHeader(line);
            if (!header) {
                continue; // as in KConfig, what follows stays in the group before, without its header's lock
            }
            fileLocked = fileLocked || header->locksFile;
            headerLocked = headerLocked || header->locked;
            inGroup = header->group == group;
            locksGroup = locksGroup || (inGroup && headerLocked);
            continue;
        }
        if (!inGroup || reading.groupLocked || reading.keyLocked) {
            continue;
        }
        const std::optional<Entry> entry = parseEntry(line);
        if (!entry || entry->localized || entry->key != key) {
            continue;
        }
        reading.value = entry->value ? std::optional<std::string>(*entry->value) : std::nullopt;
        reading.keyLocked = headerLocked || entry->locked;
    }
    reading.groupLocked = reading.groupLocked || locksGroup;
    return fileLocked;
}

QString fileIn(const QString& folder) {
    return folder + QStringLiteral("/kdeglobals");
}

} // namespace

std::optional<std::string> value(std::string_view group, std::string_view key) {
    // The user's folder comes first and $XDG_CONFIG_DIRS's last folder last: read from the least important.
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    Reading reading;
    for (auto folder = folders.crbegin(); folder != folders.crend(); ++folder) {
        const std::optional<std::string> text = contentsOf(fileIn(*folder));
        if (text && readInto(reading, *text, group, key)) {
            break;
        }
    }
    return reading.value;
}

std::optional<bool> flag(std::string_view group, std::string_view key) {
    const std::optional<std::string> text = value(group, key);
    if (!text) {
        return std::nullopt;
    }
    std::string lower = *text;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    constexpr std::array<std::string_view, 4> off = {"false", "no", "off", "0"};
    return std::find(off.begin(), off.end(), lower) == off.end();
}

bool hasSpecialFile() {
    const QStringList folders = QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation);
    return std::any_of(folders.cbegin(), folders.cend(), [](const QString& folder) {
        struct stat status {};
        return ::stat(QFile::encodeName(fileIn(folder)).constData(), &status) == 0 &&
               !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
    });
}

} // namespace sorv::platform::KdeGlobals
