#include "platform/linux/AppUnits.h"

namespace sorv::platform::appUnits {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    if (c >= 'A' && c <= 'F') {
        return c - 'A' + 10;
    }
    return -1;
}

// Undoes unit-name escaping (\xNN). The id becomes part of a file path, so an id that would name
// another folder is refused.
std::optional<std::string> unescapedId(std::string_view escaped) {
    std::string id;
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] == '\\' && i + 3 < escaped.size() && escaped[i + 1] == 'x' &&
            hexValue(escaped[i + 2]) >= 0 && hexValue(escaped[i + 3]) >= 0) {
            id += static_cast<char>(hexValue(escaped[i + 2]) * 16 + hexValue(escaped[i + 3]));
            i += 3;
        } else {
            id += escaped[i];
        }
    }
    if (id.empty() || id.find('/') != std::string::npos || id.find('\0') != std::string::npos) {
        return std::nullopt;
    }
    return id;
}

} // namespace

// The cgroup path up to and including the unit that runs the process: taken from the unified
// hierarchy, or from systemd's own v1 hierarchy when the unified one is unused.
std::optional<std::string> unitPathIn(std::string_view cgroup) {
    std::string_view unified;
    std::string_view named;
    while (!cgroup.empty()) {
        const size_t newline = cgroup.find('\n');
        const std::string_view line = cgroup.substr(0, newline);
        cgroup.remove_prefix(newline == std::string_view::npos ? cgroup.size() : newline + 1);
        const size_t first = line.find(':');
        const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
        if (second == std::string_view::npos) {
            continue;
        }
        const std::string_view hierarchy = line.substr(0, first);
        const std::string_view controllers = line.substr(first + 1, second - first - 1);
        const std::string_view path = line.substr(second + 1);
        if (hierarchy == "0" && controllers.empty()) {
            unified = path;
        } else if (controllers == "name=systemd") {
            named = path;
        }
    }
    const std::string_view path = !unified.empty() && unified != "/" ? unified : named;
    size_t end = path.size();
    while (end > 0) {
        const size_t slash = path.rfind('/', end - 1);
        const size_t start = slash == std::string_view::npos ? 0 : slash + 1;
        const std::string_view element = path.substr(start, end - start);
        if (element.ends_with(".scope") || element.ends_with(".service")) {
            return std::string(path.substr(0, end));
        }
        if (slash == std::string_view::npos) {
            break;
        }
        end = slash;
    }
    return std::nullopt;
}

// The desktop ids a unit name may stand for, most likely first: the name without "app-", its
// suffix and random part, then the same without its first word (the launcher's).
std::vector<std::string> desktopIdCandidates(std::string_view unit) {
    if (!unit.starts_with("app-")) {
        return {};
    }
    std::string_view rest = unit.substr(4);
    if (rest.ends_with(".service")) {
        rest.remove_suffix(std::string_view(".service").size());
        rest = rest.substr(0, rest.find('@'));
    } else if (rest.ends_with(".scope")) {
        rest.remove_suffix(std::string_view(".scope").size());
        const size_t random = rest.rfind('-');
        if (random == std::string_view::npos) {
            return {};
        }
        rest = rest.substr(0, random);
    } else {
        return {};
    }
    std::vector<std::string> ids;
    if (auto id = unescapedId(rest)) {
        ids.push_back(std::move(*id));
    }
    if (const size_t dash = rest.find('-'); dash != std::string_view::npos) {
        if (auto id = unescapedId(rest.substr(dash + 1))) {
            ids.push_back(std::move(*id));
        }
    }
    return ids;
}

std::string_view lastElement(std::string_view path) {
    const size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Unit-name escaping of one dash-free part: '-' and anything unusual become \xNN.
std::string escapedUnitPart(std::string_view text) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string escaped;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                           c == '_' || c == ':' || (c == '.' && i > 0);
        if (plain) {
            escaped += static_cast<char>(c);
        } else {
            escaped += "\\x";
            escaped += digits[c >> 4];
            escaped += digits[c & 0xf];
        }
    }
    return escaped;
}

} // namespace sorv::platform::appUnits
