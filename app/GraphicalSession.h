#pragma once

#include <functional>
#include <optional>
#include <string>

// Which display Sorv runs on, and whether there is one at all.
namespace sorv::GraphicalSession {

// Reads an environment variable; nothing when it is unset or empty.
using Variables = std::function<std::optional<std::string>(const char* name)>;
Variables processVariables();

// The Qt platform to ask for; nothing leaves Qt's own choice (the user's QT_QPA_PLATFORM, or X11).
// A Wayland client can neither place its windows nor read the pointer, so in a Wayland session Sorv
// runs on XWayland where there is one.
std::optional<std::string> chosenPlatform(const Variables& variables);

// The Qt platform theme to ask for; nothing leaves Qt's own choice. Qt's KDE theme, which it takes in a KDE
// session where the user chose no other, reads kdeglobals while the application starts and would wait for
// good on a FIFO there: where a special file stands at one of its places, Sorv asks for Qt's plain theme.
// `specialKdeSettingsFile` looks, only where Qt would take that theme.
std::optional<std::string> chosenTheme(const Variables& variables,
                                       const std::function<bool()>& specialKdeSettingsFile);

// Whether the platform Qt will use can reach its display; a platform of the user's that needs none
// (offscreen, vnc) always can. Qt aborts when it cannot, so this is asked first.
bool displayAvailable(const Variables& variables, const std::optional<std::string>& chosen);

// A Wayland session, whichever platform Qt runs on in it.
bool isWaylandSession(const Variables& variables);

// The desktop is GNOME Shell's (XDG_CURRENT_DESKTOP names GNOME among its desktops), which draws the desktop
// itself rather than in a window.
bool isGnomeShellDesktop(const Variables& variables);

// The desktop is KDE Plasma (XDG_CURRENT_DESKTOP names KDE), whose tray reports click places in its own
// device pixels.
bool isKdeDesktop(const Variables& variables);

// A platform plugin that is missing or cannot reach its display makes Qt end the program by abort. From
// `guardPlatformStart` until `platformStarted`, such an end gives the one line below and status 1 instead,
// and Qt's messages of that time are held back; `platformStarted` hands them on.
void guardPlatformStart();
void platformStarted();

// The one line on stderr when there is no display.
constexpr const char* noDisplayMessage = "Sorv needs a graphical session: no display could be opened.";

} // namespace sorv::GraphicalSession
