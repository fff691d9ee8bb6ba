#pragma once

#include "app/ApplicationActivation.h"
#include "app/LevelBinding.h"
#include "app/ReticleIconView.h"
#include "app/StatusNotifierItem.h"
#include "app/TerminationSignals.h"
#include "app/TrayClickPlace.h"
#include "app/TrayHost.h"
#include "app/ZoneReports.h"
#include "monitor/ProcessMonitor.h"
#include "panel/PopoverPanelController.h"
#include "platform/UserDefaults.h"

#include <QDBusConnection>
#include <QPoint>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>

namespace sorv {

// Starts and stops the program: the monitor, usage reports, the hang watchdog, the termination
// signals, the login item, the updater and the status icon.
class AppDelegate {
public:
    // `sessionBus`: where the status icon offers itself to StatusNotifier hosts.
    explicit AppDelegate(QDBusConnection sessionBus = QDBusConnection::sessionBus());
    ~AppDelegate();
    AppDelegate(const AppDelegate&) = delete;
    AppDelegate& operator=(const AppDelegate&) = delete;

    void applicationDidFinishLaunching();
    // The normal end: the quit report first, then every paused process continues. After a termination
    // signal, which did both the other way round, it does nothing.
    void applicationWillTerminate();
    // An update replaced this executable: the file to start once the program has ended. Nothing after a
    // termination signal, which asks Sorv to stay gone.
    std::optional<std::string> relaunchPath() const { return endedBySignal_ ? std::nullopt : relaunchPath_; }

    // The user started the program again while it runs: the panel opens unless it is open. Always false,
    // so that nothing more happens.
    bool applicationShouldHandleReopen();

    // The status icon's click.
    void statusItemClicked();
    // Qt's report of a click on the status icon: a plain click and each click of a double click toggle.
    static bool isClick(QSystemTrayIcon::ActivationReason reason);
    // The icon in an XEmbed tray; none while a StatusNotifier host shows the icon.
    QSystemTrayIcon* statusItem() const { return statusItem_.get(); }
    StatusNotifierItem* statusNotifierItem() const { return statusNotifier_.get(); }
    ProcessMonitor* monitor() const { return monitor_.get(); }
    PopoverPanelController* panelController() const { return panelController_.get(); }

private:
    void observeZonesForAnalytics();
    void resumePausedOnSignals();
    void startUpdater();
    void installReticleIcon();
    void chooseStatusItem();
    void makeTrayIcon();
    void renderReticleIcon();

    std::shared_ptr<platform::UserDefaults> defaults_;
    std::unique_ptr<ProcessMonitor> monitor_;
    std::unique_ptr<ApplicationActivation> activation_;
    std::unique_ptr<ZoneReports> zoneReports_;
    std::unique_ptr<TerminationSignals> signalSources_;
    QDBusConnection sessionBus_;
    std::unique_ptr<StatusNotifierItem> statusNotifier_;
    std::unique_ptr<QSystemTrayIcon> statusItem_;
    std::unique_ptr<TrayHost> statusItemVisibility_;
    // Where the StatusNotifier host's clicks happened, which it reports in units of its own.
    std::unique_ptr<TrayClickPlace> clickPlaces_;
    // Where the last click on the icon happened, which is on the icon: the panel's anchor where the tray
    // does not tell where its icon is. None for an opening by a second launch.
    std::optional<QPoint> clickPointer_;
    std::unique_ptr<ReticleIconView> reticleIcon_;
    std::unique_ptr<LevelBinding> levelCancellable_;
    // After the monitor, so that the panel, which shows the monitor, goes first.
    std::unique_ptr<PopoverPanelController> panelController_;
    std::optional<std::string> relaunchPath_;
    bool endedBySignal_ = false;
};

} // namespace sorv
