#include "app/TrayClickPlace.h"

#include "panel/PlasmaTray.h"
#include "platform/linux/KdeGlobals.h"

namespace sorv {

TrayClickPlace::TrayClickPlace(const GraphicalSession::Variables& variables, QDBusConnection bus,
                               Screens screens, platform::KWinActiveOutput::Schedule schedule)
    : plasmaTray_(GraphicalSession::isKdeDesktop(variables)),
      waylandSession_(GraphicalSession::isWaylandSession(variables)), screens_(std::move(screens)),
      kwin_(std::move(bus), std::move(schedule)) {
    if (plasmaTray_ && waylandSession_) {
        compositorOutputs_ =
            std::make_unique<platform::WaylandOutputs>(platform::WaylandOutputs::sessionSocket());
    }
}

TrayClickPlace::~TrayClickPlace() = default;

void TrayClickPlace::place(const QPoint& reported, Placed placed) {
    if (!waiting_.empty()) {
        waiting_.emplace_back(reported, std::move(placed));
        return;
    }
    const std::vector<PanelGeometry::ScreenArea> screens = screensInTrayUnits();
    if (!PanelGeometry::needsActiveOutput(reported, screens)) {
        placed(PanelGeometry::ontoScreen(reported, screens));
        return;
    }
    waiting_.emplace_back(reported, std::move(placed));
    // The screens as the asking click found them serve every click that waits with it: they were read a
    // moment ago at most.
    kwin_.ask(
        [this, screens](const std::optional<QString>& name) { answered(screens, name.value_or(QString())); });
}

void TrayClickPlace::answered(const std::vector<PanelGeometry::ScreenArea>& screens,
                              const QString& activeOutput) {
    // Taken first: placing a click opens or closes the panel, which may bring the next click in.
    const auto clicks = std::exchange(waiting_, {});
    for (const auto& [reported, placed] : clicks) {
        placed(PanelGeometry::ontoScreen(reported, screens, activeOutput));
    }
}

std::vector<PanelGeometry::ScreenArea> TrayClickPlace::screensInTrayUnits() const {
    std::vector<PanelGeometry::ScreenArea> screens = screens_();
    if (!plasmaTray_) {
        return screens;
    }
    PlasmaTray::Session session;
    session.wayland = waylandSession_;
    if (compositorOutputs_) {
        // What the compositor told before the click counts, though the event loop has not read it yet.
        compositorOutputs_->readPending();
        session.outputs = compositorOutputs_->outputs();
        // Read at each click, as the tray follows the setting when it changes.
        session.clientsScale = platform::KdeGlobals::flag("KScreen", "XwaylandClientsScale").value_or(true);
    }
    PlasmaTray::assignUnits(screens, session);
    return screens;
}

} // namespace sorv
