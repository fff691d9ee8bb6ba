#pragma once

#include "app/GraphicalSession.h"
#include "panel/PanelGeometry.h"
#include "platform/linux/KWinActiveOutput.h"
#include "platform/linux/WaylandOutputs.h"

#include <QDBusConnection>
#include <QPoint>

#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace sorv {

// Where on the desktop a click that a StatusNotifier host reports happened. KDE Plasma's tray counts in
// units of its own, which the session tells: Qt's scale, or in a Wayland session the compositor's outputs
// (read up to the moment of the click) and Plasma's setting for X11 applications. Where those units leave
// the place in two screens at once, KWin names the one that holds the pointer; the click waits for it, and
// clicks that come meanwhile wait behind it, so that clicks are placed in the order they came.
class TrayClickPlace {
public:
    using Screens = std::function<std::vector<PanelGeometry::ScreenArea>()>;
    using Placed = std::function<void(QPoint)>;

    // `bus`: where KWin is asked; `screens`: the desktop's, the primary one first.
    TrayClickPlace(const GraphicalSession::Variables& variables, QDBusConnection bus,
                   Screens screens = PanelGeometry::desktopScreens,
                   platform::KWinActiveOutput::Schedule schedule = {});
    ~TrayClickPlace();
    TrayClickPlace(const TrayClickPlace&) = delete;
    TrayClickPlace& operator=(const TrayClickPlace&) = delete;

    // Runs `placed` with the place of a click reported at `reported`: at once, or once KWin has answered or
    // been given up on.
    void place(const QPoint& reported, Placed placed);

private:
    std::vector<PanelGeometry::ScreenArea> screensInTrayUnits() const;
    void answered(const std::vector<PanelGeometry::ScreenArea>& screens, const QString& activeOutput);

    bool plasmaTray_ = false;
    bool waylandSession_ = false;
    Screens screens_;
    std::unique_ptr<platform::WaylandOutputs> compositorOutputs_;
    platform::KWinActiveOutput kwin_;
    // The clicks waiting for KWin's answer, the first of them the one that asked.
    std::vector<std::pair<QPoint, Placed>> waiting_;
};

} // namespace sorv
