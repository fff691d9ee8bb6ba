#pragma once

#include "panel/PanelGeometry.h"
#include "platform/CompositorOutput.h"

#include <vector>

// How KDE Plasma's tray counts the place of a click it reports with Activate: in its own device pixels, on
// a screen or off it. It multiplies the place on its panel, in the compositor's logical pixels, by its
// panel's device pixel ratio, counted from the top-left corner of that panel's screen; in a Wayland
// session only while Plasma's display settings say X11 applications scale themselves (KScreen's
// XwaylandClientsScale, on unless the user chose to have them scaled by the system).
namespace sorv::PlasmaTray {

// What the session tells of it.
struct Session {
    // A Wayland session: Sorv is a client of XWayland, whose screen counts in the compositor's logical
    // pixels times XWayland's own scale.
    bool wayland = false;
    // The compositor's outputs, where its display answered; none otherwise.
    std::vector<platform::CompositorOutput> outputs;
    // Whether the tray turns its places into device pixels in a Wayland session.
    bool clientsScale = true;
};

// Gives every screen the units the tray counts in on it: where the compositor describes the screen, its
// scale against the scale the X screen counts in and Qt's, with the output's name; else, where Qt scales (an
// X11 session, or X11 applications scaling themselves), Qt's scale. Where a screen has neither (a Wayland
// session whose compositor does not answer, and Qt scales nothing), no screen gets units, and the click place
// is guessed.
void assignUnits(std::vector<PanelGeometry::ScreenArea>& screens, const Session& session);

} // namespace sorv::PlasmaTray
