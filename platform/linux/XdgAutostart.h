#pragma once

#include "platform/LoginItem.h"

#include <optional>
#include <string>

namespace sorv::platform {

// The login item as an XDG autostart entry, <config home>/autostart/sorv.desktop.
class XdgAutostart final : public LoginItem {
public:
    // `configHome` stands for $XDG_CONFIG_HOME (a fixture folder in tests); empty when there is none.
    XdgAutostart(std::string configHome, std::string executablePath);
    // The user's own entry, launching the running executable.
    static XdgAutostart forUser();

    LoginItemStatus status() const override;
    bool registerApplication() override;
    // Ours: named "Sorv", its Exec line one absolute path and nothing else.
    bool repairExecutable() override;

    std::string entryPath() const;
    // The executable as one argument of an Exec line, quoted; nothing when it cannot be written so.
    static std::optional<std::string> execArgument(const std::string& path);
    // The one program of an Exec line that holds nothing else (an absolute path, no field codes);
    // nothing for any other line.
    static std::optional<std::string> soleProgram(const std::string& exec);

private:
    std::string configHome_;
    std::string executablePath_;
};

} // namespace sorv::platform
