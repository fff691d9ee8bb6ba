#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "analytics/AnalyticsClient.h"
#include "analytics/AnalyticsProcessEvents.h"
#include "app/HangWatchdog.h"
#include "app/LinuxEnvironment.h"
#include "app/LoginItemManager.h"
#include "app/PanelContent.h"
#include "update/UpdaterController.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>
#include <QPointer>

namespace sorv {

AppDelegate::AppDelegate() : defaults_(std::make_shared<platform::UserDefaults>()) {}

AppDelegate::~AppDelegate() {
    // The provider outlives the delegate in the analytics session; from now on it answers nothing.
    Analytics::setHeartbeatInfo([] { return AnalyticsProperties{}; });
}

void AppDelegate::applicationDidFinishLaunching() {
    auto environment = linuxMonitorEnvironment();
    environment.defaults = defaults_;
    environment.events = std::shared_ptr<EventSink>(&AnalyticsClient::shared(), [](EventSink*) {});
    environment.processEvents = std::make_shared<AnalyticsProcessEvents>();
    environment.isOwnerInstallation = [] { return Analytics::isOwnerUser(); };
    const auto applications = environment.applications;
    monitor_ = std::make_unique<ProcessMonitor>(std::move(environment));
    activation_ = std::make_unique<ApplicationActivation>(*monitor_, applications);

    Analytics::start();
    HangWatchdog::start();
    Analytics::setHeartbeatInfo([this] {
        if (!monitor_) {
            return AnalyticsProperties{};
        }
        return Analytics::heartbeatProperties(defaults_->integerValue(PopoverState::openCountKey).value_or(0),
                                              monitor_->visibilityThreshold()(),
                                              monitor_->memoryThreshold()(),
                                              static_cast<std::int64_t>(monitor_->pausedPIDs()().size()));
    });
    AnalyticsClient::shared().capture("heartbeat", Analytics::heartbeatInfo());
    observeZonesForAnalytics();
    resumePausedOnSignals();
    LoginItemManager::enableIfNeeded();
    startUpdater();

    statusItem_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (isClick(reason)) {
                             clickPointer_ = QCursor::pos();
                             statusItemClicked();
                         }
                     });
    statusItem_->setToolTip("Sorv");
    installReticleIcon();
    statusItem_->show();

    PopoverPanelController::Environment panelEnvironment;
    panelEnvironment.defaults = defaults_;
    PanelContentServices content;
    content.controller = [this] { return panelController_.get(); };
    content.activateApplication = [this](const ProcessLoad& row) { activation_->activate(row); };
    content.reduceMotion = desktopReducesMotion;
    content.defaults = defaults_;
    panelEnvironment.views = panelContentViews(std::move(content));
    panelController_ = std::make_unique<PopoverPanelController>(std::move(panelEnvironment));
    panelController_->setStatusButton([this, icon = QPointer<QSystemTrayIcon>(statusItem_.get())] {
        return PanelGeometry::iconFrame(icon ? icon->geometry() : QRect(), clickPointer_,
                                        PanelGeometry::desktopScreens());
    });

    // Whether a tray shows the icon at all; the state at launch is not reported, only its changes.
    statusItemVisibility_ = TrayHost::forSession();
    // The ring in the colour the tray draws its own icons in, where it says.
    const auto followTrayColours = [this] {
        reticleIcon_->setTrayForeground(statusItemVisibility_->foregroundColor());
    };
    QObject::connect(statusItemVisibility_.get(), &TrayHost::foregroundChanged, followTrayColours);
    followTrayColours();
    QObject::connect(statusItemVisibility_.get(), &TrayHost::presenceChanged, [](bool visible) {
        QMetaObject::invokeMethod(
            qApp,
            [visible] {
                Analytics::ui("status_item_visibility", {{"visible", visible}});
            },
            Qt::QueuedConnection);
    });
}

bool AppDelegate::isClick(QSystemTrayIcon::ActivationReason reason) {
    // An XEmbed tray reports the second click of a double click as DoubleClick instead of Trigger.
    return reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick;
}

void AppDelegate::applicationWillTerminate() {
    if (endedBySignal_) {
        return;
    }
    Analytics::appQuit();
    if (monitor_) {
        monitor_->resumeAllPaused();
    }
}

void AppDelegate::statusItemClicked() {
    if (!monitor_) {
        return;
    }
    Analytics::iconClicked(std::string(zoneName(monitor_->zone()())),
                           static_cast<std::int64_t>(monitor_->topProcesses()().size()));
    if (!panelController_) {
        return;
    }
    if (panelController_->isOpen()) {
        panelController_->close();
    } else {
        panelController_->open(*monitor_);
    }
}

bool AppDelegate::applicationShouldHandleReopen() {
    // A tray program has no application to bring to the front on Linux; the panel is all there is to show.
    if (monitor_ && panelController_ && !panelController_->isOpen()) {
        // No click: where the pointer is says nothing of where the icon is.
        clickPointer_.reset();
        panelController_->open(*monitor_);
    }
    return false;
}

void AppDelegate::installReticleIcon() {
    reticleIcon_ = std::make_unique<ReticleIconView>(18);
    QObject::connect(reticleIcon_.get(), &ReticleIconView::changed, [this] { renderReticleIcon(); });
    renderReticleIcon();
    levelCancellable_ = std::make_unique<LevelBinding>(
        monitor_->loadLevel(), monitor_->zone(),
        [view = reticleIcon_.get()](double level, LoadZone zone) { view->setLevel(level, zone); });
}

void AppDelegate::renderReticleIcon() {
    if (statusItem_ && reticleIcon_) {
        statusItem_->setIcon(QIcon(reticleIcon_->render(qApp->devicePixelRatio())));
    }
}

void AppDelegate::observeZonesForAnalytics() {
    zoneReports_ =
        std::make_unique<ZoneReports>(*monitor_, [](const std::string& metric, const std::string& zone) {
            Analytics::zoneChanged(metric, zone);
        });
}

void AppDelegate::resumePausedOnSignals() {
    signalSources_ = std::make_unique<TerminationSignals>([this](int) {
        // Signals that arrive together are one end, not several.
        if (endedBySignal_) {
            return;
        }
        endedBySignal_ = true;
        if (monitor_) {
            monitor_->resumeAllPaused();
        }
        Analytics::appQuit();
        QCoreApplication::exit(0);
    });
}

void AppDelegate::startUpdater() {
    // The updater lives as long as the application object, which outlives the delegate.
    static platform::UserDefaults updaterDefaults;
    auto& updater = UpdaterController::shared(
                        AnalyticsClient::shared(),
                        SoftwareUpdater::Environment{updaterDefaults, SystemClock::shared(),
                                                     QCoreApplication::applicationVersion().toStdString(),
                                                     QCoreApplication::applicationFilePath().toStdString(),
                                                     [this](const std::string& executable) {
                                                         relaunchPath_ = executable;
                                                         QCoreApplication::quit();
                                                     }})
                        .updater();
    updater.setAutomaticChecks(true);
    updater.setAutomaticDownloads(true);
    updater.setCheckInterval(86'400);
    updater.start();
}

} // namespace sorv
