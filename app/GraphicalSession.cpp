/*
 * Decides from environment variables which Qt platform and theme to request, and tests whether the
 * display behind that platform can be reached. The variables come in through a function, so the
 * decisions do not depend on the real environment. The result of chosenPlatform is meant to be
 * passed on to displayAvailable. The guard pair replaces Qt's message handler for a while and
 * shares two function-local statics, the held messages and the handler to restore, so
 * guardPlatformStart has to come before platformStarted.
 */
#include "app/GraphicalSession.h"

#include <QString>
#include <QtGlobal>

#include <xcb/xcb.h>

#include <algorithm>
#include <charconv>
#include <cstdio>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace sorv::GraphicalSession {
namespace {

// Whether XDG_CURRENT_DESKTOP, a list of desktops parted by colons, names `name`.
bool namesDesktop(const Variables& variables, std::string_view name) {
    const std::optional<std::string> desktops = variables("XDG_CURRENT_DESKTOP");
    if (!desktops) {
        return false;
    }
    // Compares whole entries, so GNOME does not match GNOME-Classic. With "ubuntu:GNOME" the first
    // entry is 0 to 6, the second 7 to 12; then start becomes 13, past the size of 12, and the
    // loop ends.
    std::string::size_type start = 0;
    while (start <= desktops->size()) {
        const std::string::size_type end = std::min(desktops->find(':', start), desktops->size());
        if (std::string_view(*desktops).substr(start, end - start) == name) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// Searching backwards from position 0 can match only at the very start, so the rest of the text is
// not scanned.
bool startsWith(const std::string& text, const char* prefix) {
    return text.rfind(prefix, 0) == 0;
}

// Opens a real connection and closes it at once. The pointer is set even after a failure, hence
// the error check.
bool xDisplayOpens(const std::string& display) {
    const std::unique_ptr<xcb_connection_t, decltype(&xcb_disconnect)> connection(
        xcb_connect(display.c_str(), nullptr), &xcb_disconnect);
    return connection && xcb_connection_has_error(connection.get()) == 0;
}

// An absolute WAYLAND_DISPLAY is the socket's path itself; any other name is looked up in
// XDG_RUNTIME_DIR. Only the file's existence is tested, no connection is made.
bool waylandSocketExists(const Variables& variables) {
    const std::optional<std::string> name = variables("WAYLAND_DISPLAY");
    if (!name) {
        return false;
    }
    if (startsWith(*name, "/")) {
        return std::filesystem::exists(*name);
    }
    const std::optional<std::string> runtime = variables("XDG_RUNTIME_DIR");
    return runtime && std::filesystem::exists(*runtime + "/" + *name);
}

std::vector<QString>& heldMessages() {
    static std::vector<QString> messages;
    return messages;
}

QtMessageHandler& previousHandler() {
    static QtMessageHandler handler = nullptr;
    return handler;
}

void whileStartingPlatform(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg) {
        std::fprintf(stderr, "%s\n", noDisplayMessage);
        std::fflush(stderr);
        // Before Qt aborts: nothing of the program has started that an orderly end would need.
        std::_Exit(1);
    }
    // Formatted now, because the context is valid only during this call.
    heldMessages().push_back(qFormatLogMessage(type, context, message));
}

} // namespace

bool isWaylandSession(const Variables& variables) {
    return variables("WAYLAND_DISPLAY").has_value();
}

bool isGnomeShellDesktop(const Variables& variables) {
    return namesDesktop(variables, "GNOME");
}

bool isKdeDesktop(const Variables& variables) {
    return namesDesktop(variables, "KDE");
}

void guardPlatformStart() {
    heldMessages().clear();
    previousHandler() = qInstallMessageHandler(whileStartingPlatform);
}

// The earlier handler is put back first, so new messages take the normal way again. The held ones
// are already formatted and go straight to stderr in the order they came.
void platformStarted() {
    qInstallMessageHandler(previousHandler());
    for (const QString& message : heldMessages()) {
        std::fprintf(stderr, "%s\n", qPrintable(message));
    }
    heldMessages().clear();
}

// The value is copied, since a later change of the environment may invalidate the pointer from
// getenv.
Variables processVariables() {
    return [](const char* name) -> std::optional<std::string> {
        const char* value = std::getenv(name);
        if (value == nullptr || *value == '\0') {
            return std::nullopt;
        }
        return std::string(value);
    };
}

// With WAYLAND_DISPLAY=wayland-0 the answer is xcb if DISPLAY is set too, and wayland if not.
std::optional<std::string> chosenPlatform(const Variables& variables) {
    if (variables("QT_QPA_PLATFORM")) {
        return std::nullopt;
    }
    if (!variables("WAYLAND_DISPLAY")) {
        return std::nullopt;
    }
    // XWayland sets DISPLAY for the session's clients.
    return variables("DISPLAY") ? "xcb" : "wayland";
}

std::optional<std::string> chosenTheme(const Variables& variables,
                                       const std::function<bool()>& specialKdeSettingsFile) {
    const std::optional<std::string> userTheme = variables("QT_QPA_PLATFORMTHEME");
    // A theme set by the user decides alone; the desktop's name counts only when there is none.
    const bool kdeTheme = userTheme ? *userTheme == "kde" : isKdeDesktop(variables);
    // Qt's KDE theme needs KDE 4 or later; a version that is no number is none.
    const std::string version = variables("KDE_SESSION_VERSION").value_or("");
    int number = 0;
    // The whole text must be a number: "5" passes, "5.27" stops at the point and fails, and an
    // empty version is an error.
    const auto [end, error] = std::from_chars(version.data(), version.data() + version.size(), number);
    const bool kdeSession = error == std::errc() && end == version.data() + version.size() && number >= 4;
    // The file check stands last, so it runs only when both other conditions hold.
    if (kdeTheme && kdeSession && specialKdeSettingsFile()) {
        return "generic";
    }
    return std::nullopt;
}

// Only the start of the platform's name is compared, so wayland-egl is tested like wayland.
bool displayAvailable(const Variables& variables, const std::optional<std::string>& chosen) {
    const std::string platform = chosen.value_or(variables("QT_QPA_PLATFORM").value_or("xcb"));
    if (startsWith(platform, "xcb")) {
        const std::optional<std::string> display = variables("DISPLAY");
        return display && xDisplayOpens(*display);
    }
    if (startsWith(platform, "wayland")) {
        return waylandSocketExists(variables);
    }
    return true;
}

} // namespace sorv::GraphicalSession
