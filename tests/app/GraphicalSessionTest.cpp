/*
 * Runs tables of invented environments through the session decisions: which Qt platform and theme
 * to choose, which desktop is running and whether a display can be reached. One helper turns each
 * table row into the variable lookup these functions take, so a row does not have to touch the
 * environment of the test process. An empty optional as the expected result means that no choice
 * is made and Qt is left to its own. The availability test also feeds the chosen platform into the
 * display check, so a change to the platform choice can show up there too.
 */
#include "app/GraphicalSession.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <map>

namespace sorv {
namespace {

using Environment = std::map<std::string, std::string>;

// The lookup captures the map by value, because callers pass temporaries that are gone before it
// is used. It reports an empty value as unset, so the rows with an empty string test the decision
// for a missing variable.
GraphicalSession::Variables from(const Environment& environment) {
    return [environment](const char* name) -> std::optional<std::string> {
        const auto found = environment.find(name);
        if (found == environment.end() || found->second.empty()) {
            return std::nullopt;
        }
        return found->second;
    };
}

TEST(GraphicalSession, PlatformChoice) {
    struct Case {
        const char* name;
        Environment environment;
        std::optional<std::string> platform;
    };
    // With both displays set the expected choice is xcb, and native wayland only when DISPLAY is
    // missing. A QT_QPA_PLATFORM that is set ends the choice in either kind of session.
    const Case cases[] = {
        {"X11 session: Qt's own choice", {{"DISPLAY", ":0"}}, std::nullopt},
        {"Wayland with XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}}, "xcb"},
        {"Wayland without XWayland", {{"WAYLAND_DISPLAY", "wayland-0"}}, "wayland"},
        {"Wayland, the user chose a platform",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "wayland"}},
         std::nullopt},
        {"X11, the user chose a platform",
         {{"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", "offscreen"}},
         std::nullopt},
        {"an empty choice is none",
         {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":0"}, {"QT_QPA_PLATFORM", ""}},
         "xcb"},
        {"no session at all", {}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GraphicalSession::chosenPlatform(from(c.environment)), c.platform);
    }
}

TEST(GraphicalSession, DesktopsNamedInTheSession) {
    struct Case {
        const char* desktops;
        bool gnome;
        bool kde;
    };
    // Names match as whole entries between colons, and by case: "ubuntu:GNOME" has an entry equal
    // to GNOME, while "GNOME-Flashback", "GNOMEx" and "X-GNOME" merely contain it, and "kde" is
    // not KDE.
    const Case cases[] = {
        {"GNOME", true, false},
        {"ubuntu:GNOME", true, false},
        {"GNOME-Classic:GNOME", true, false},
        {"pop:GNOME", true, false},
        {"KDE", false, true},
        {"XFCE", false, false},
        {"GNOME-Flashback", false, false},
        {"", false, false},
        {"GNOMEx", false, false},
        {"X-GNOME", false, false},
        {"neon:KDE", false, true},
        {"KDE-Plasma", false, false},
        {"kde", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktops);
        EXPECT_EQ(GraphicalSession::isGnomeShellDesktop(from({{"XDG_CURRENT_DESKTOP", c.desktops}})),
                  c.gnome);
        EXPECT_EQ(GraphicalSession::isKdeDesktop(from({{"XDG_CURRENT_DESKTOP", c.desktops}})), c.kde);
    }
    EXPECT_FALSE(GraphicalSession::isKdeDesktop(from({})));
}

// Qt's plain theme only where Qt would take its KDE theme and that would wait on a special file.
TEST(GraphicalSession, ThemeChoice) {
    struct Case {
        const char* name;
        Environment environment;
        bool specialFile;
        std::optional<std::string> theme;
    };
    const Environment plasma = {{"XDG_CURRENT_DESKTOP", "KDE"}, {"KDE_SESSION_VERSION", "5"}};
    // Takes the map by value, so each row changes its own copy and the shared Plasma base stays as
    // it is for the rows after it.
    const auto with = [](Environment environment, const char* name, const char* value) {
        environment[name] = value;
        return environment;
    };
    // Beyond the special file, a row needs either KDE with version 4 or 5, or the user's own
    // choice of "kde", which counts even on XFCE. Version 3, a missing version and "5x" all leave
    // the theme alone.
    const Case cases[] = {
        {"Plasma, a special file", plasma, true, "generic"},
        {"Plasma, regular files", plasma, false, std::nullopt},
        {"KDE 4", with(plasma, "KDE_SESSION_VERSION", "4"), true, "generic"},
        {"KDE 3, which Qt's theme does not serve", with(plasma, "KDE_SESSION_VERSION", "3"), true,
         std::nullopt},
        {"no KDE version", {{"XDG_CURRENT_DESKTOP", "KDE"}}, true, std::nullopt},
        {"a version that is no number", with(plasma, "KDE_SESSION_VERSION", "5x"), true, std::nullopt},
        {"the user chose KDE's theme", with(plasma, "QT_QPA_PLATFORMTHEME", "kde"), true, "generic"},
        {"the user chose KDE's theme elsewhere",
         {{"XDG_CURRENT_DESKTOP", "XFCE"}, {"KDE_SESSION_VERSION", "5"}, {"QT_QPA_PLATFORMTHEME", "kde"}},
         true,
         "generic"},
        {"the user chose another theme", with(plasma, "QT_QPA_PLATFORMTHEME", "gtk3"), true, std::nullopt},
        {"GNOME", {{"XDG_CURRENT_DESKTOP", "GNOME"}, {"KDE_SESSION_VERSION", "5"}}, true, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The file check is passed in as a function, so the row's flag answers it and no special
        // file has to exist on disk.
        EXPECT_EQ(GraphicalSession::chosenTheme(from(c.environment), [&c] { return c.specialFile; }),
                  c.theme);
    }
}

TEST(GraphicalSession, DisplayAvailability) {
    QTemporaryDir runtime;
    QFile socket(runtime.filePath("wayland-1"));
    ASSERT_TRUE(socket.open(QIODevice::WriteOnly)); // stands for the compositor's socket
    socket.close();
    const std::string run = runtime.path().toStdString();
    struct Case {
        const char* name;
        Environment environment;
        bool available;
    };
    // A relative WAYLAND_DISPLAY is looked up under XDG_RUNTIME_DIR: "wayland-1" was created
    // there, "wayland-9" was not. The absolute path row sets no runtime folder, so it passes only
    // if the path is used as it stands. The X row relies on no server answering at that display
    // number.
    const Case cases[] = {
        {"no display at all", {}, false},
        {"an X display nobody serves", {{"DISPLAY", ":4093"}}, false},
        {"the user's platform needs no display", {{"QT_QPA_PLATFORM", "offscreen"}}, true},
        {"native Wayland with its socket",
         {{"WAYLAND_DISPLAY", "wayland-1"}, {"XDG_RUNTIME_DIR", run}},
         true},
        {"native Wayland whose socket is gone",
         {{"WAYLAND_DISPLAY", "wayland-9"}, {"XDG_RUNTIME_DIR", run}},
         false},
        {"Wayland by absolute path", {{"WAYLAND_DISPLAY", run + "/wayland-1"}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto variables = from(c.environment);
        EXPECT_EQ(GraphicalSession::displayAvailable(variables, GraphicalSession::chosenPlatform(variables)),
                  c.available);
    }
}

} // namespace
} // namespace sorv
