#include "platform/linux/KdeGlobals.h"

#include <QStandardPaths>
#include <QString>

#include <algorithm>
#include <array>
#include <cctype>
#include <fstream>

namespace sorv::platform::KdeGlobals {
namespace {

std::string_view trimmed(std::string_view text) {
    const auto space = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
    while (!text.empty() && space(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && space(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// A group or key name without the options KConfig may append to it, such as "[$i]" for a locked one.
std::string_view withoutOptions(std::string_view name) {
    const auto options = name.find("[$");
    return options == std::string_view::npos ? name : trimmed(name.substr(0, options));
}

std::optional<std::string> valueIn(const std::string& path, std::string_view group, std::string_view key) {
    std::ifstream in(path);
    std::string line;
    bool inGroup = false;
    // As in KConfig, a key given again later in the file (in the group again, say) counts as given last.
    std::optional<std::string> found;
    while (std::getline(in, line)) {
        const std::string_view text = trimmed(line);
        if (text.empty() || text.front() == '#') {
            continue;
        }
        if (text.front() == '[') {
            const auto end = text.find(']');
            inGroup = end != std::string_view::npos && text.substr(1, end - 1) == group &&
                      withoutOptions(text.substr(end + 1)).empty();
            continue;
        }
        const auto equals = text.find('=');
        if (inGroup && equals != std::string_view::npos &&
            withoutOptions(trimmed(text.substr(0, equals))) == key) {
            found = std::string(trimmed(text.substr(equals + 1)));
        }
    }
    return found;
}

} // namespace

std::optional<std::string> value(std::string_view group, std::string_view key) {
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        if (auto found = valueIn((folder + QStringLiteral("/kdeglobals")).toStdString(), group, key)) {
            return found;
        }
    }
    return std::nullopt;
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

} // namespace sorv::platform::KdeGlobals
