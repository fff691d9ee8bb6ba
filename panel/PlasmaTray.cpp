#include "panel/PlasmaTray.h"

#include <cmath>
#include <optional>

namespace sorv::PlasmaTray {
namespace {

// Whole pixels on either side of a division that are still the same place.
constexpr double tolerance = 2;

bool near(double a, double b) {
    return std::abs(a - b) <= tolerance;
}

// The output that is this screen, and how many X pixels make one of the compositor's logical pixels. The X
// screen counts in logical pixels times XWayland's scale; Qt's points are X pixels divided by Qt's own.
struct Match {
    const platform::CompositorOutput* output;
    double xScale;
};

std::optional<Match> outputOf(const PanelGeometry::ScreenArea& screen,
                              const std::vector<platform::CompositorOutput>& outputs) {
    // Qt keeps a screen's corner where X has it and divides only its size.
    const QRectF x(QPointF(screen.geometry.topLeft()), QSizeF(screen.geometry.size()) * screen.scale);
    for (const platform::CompositorOutput& output : outputs) {
        const QRect& logical = output.logical;
        if (logical.width() <= 0 || logical.height() <= 0) {
            continue;
        }
        const double xScale = x.width() / logical.width();
        if (near(x.height(), logical.height() * xScale) && near(x.left(), logical.left() * xScale) &&
            near(x.top(), logical.top() * xScale)) {
            return Match{&output, xScale};
        }
    }
    return std::nullopt;
}

std::optional<PanelGeometry::TrayUnits> unitsOf(const PanelGeometry::ScreenArea& screen,
                                                const Session& session) {
    if (session.wayland) {
        if (const std::optional<Match> match = outputOf(screen, session.outputs)) {
            const double trayScale = session.clientsScale ? match->output->scale : 1;
            return PanelGeometry::TrayUnits{match->output->logical.topLeft(),
                                            trayScale * screen.scale / match->xScale, match->output->name};
        }
    }
    // An X11 session's tray counts in X pixels, which Qt divides by its scale; so does a Wayland session's
    // where X11 applications scale themselves.
    if (!session.wayland || screen.scale > 1) {
        return PanelGeometry::TrayUnits{screen.geometry.topLeft(), screen.scale};
    }
    return std::nullopt;
}

} // namespace

void assignUnits(std::vector<PanelGeometry::ScreenArea>& screens, const Session& session) {
    bool allKnown = true;
    for (PanelGeometry::ScreenArea& screen : screens) {
        screen.trayUnits = unitsOf(screen, session);
        allKnown = allKnown && screen.trayUnits.has_value();
    }
    if (!allKnown) {
        for (PanelGeometry::ScreenArea& screen : screens) {
            screen.trayUnits.reset();
        }
    }
}

} // namespace sorv::PlasmaTray
