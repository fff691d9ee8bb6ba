#include "platform/linux/SessionProcesses.h"

#include <algorithm>
#include <array>

namespace sorv::platform {
namespace {

constexpr std::array<std::string_view, 32> sessionNames{
    // Service manager and bus: their end ends the session.
    "systemd", "dbus-daemon", "dbus-broker", "dbus-broker-launch",
    // Display servers.
    "Xorg", "Xwayland",
    // Compositors, shells and their session managers: paused, they freeze the screen, Sorv's panel included.
    "gnome-shell", "gnome-session-binary", "mutter", "kwin_wayland", "kwin_x11", "plasmashell", "ksmserver",
    "xfwm4", "xfce4-session", "xfce4-panel", "cinnamon", "cinnamon-session", "muffin", "marco",
    "mate-session", "mate-panel", "budgie-wm", "budgie-panel", "lxqt-session", "lxqt-panel", "openbox",
    "sway", "Hyprland", "labwc", "wayfire", "weston"};

} // namespace

bool SessionProcesses::isProtected(std::string_view name) const {
    return std::find(sessionNames.begin(), sessionNames.end(), name) != sessionNames.end();
}

std::span<const std::string_view> SessionProcesses::names() {
    return sessionNames;
}

} // namespace sorv::platform
