#include "app/AppDelegate.h"

#include "analytics/Analytics.h"
#include "analytics/AnalyticsClient.h"
#include "analytics/AnalyticsProcessEvents.h"
#include "app/GraphicalSession.h"
#include "app/HangWatchdog.h"
#include "app/LinuxEnvironment.h"
#include "app/LoginItemManager.h"
#include "app/PanelContent.h"
#include "update/UpdaterController.h"

#include <QApplication>
#include <QCursor>
#include <QIcon>

namespace sorv {

namespace {

// The sizes StatusNotifier hosts pick from for their bars.
constexpr int notifierIconSizes[] = {16, 22, 32, 48};

} // namespace

AppDelegate::AppDelegate(QDBusConnection sessionBus)
    : defaults_(std::make_shared<platform::UserDefaults>()), sessionBus_(std::move(sessionBus)) {}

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

    const GraphicalSession::Variables variables = GraphicalSession::processVariables();
    clickPlaces_ = std::make_unique<TrayClickPlace>(variables, sessionBus_);
    // Where a StatusNotifier host is there the icon is Sorv's own item, whose every click arrives with the
    // place it happened; Qt's tray icon serves the XEmbed trays.
    statusNotifier_ = std::make_unique<StatusNotifierItem>(sessionBus_);
    QObject::connect(statusNotifier_.get(), &StatusNotifierItem::activated, [this](QPoint point) {
        clickPlaces_->place(point, [this](QPoint place) {
            clickPointer_ = place;
            statusItemClicked();
        });
    });
    QObject::connect(statusNotifier_.get(), &StatusNotifierItem::hostedChanged,
                     [this] { chooseStatusItem(); });
    installReticleIcon();
    chooseStatusItem();

    PopoverPanelController::Environment panelEnvironment;
    panelEnvironment.defaults = defaults_;
    panelEnvironment.outsideClickByFocus = GraphicalSession::isWaylandSession(variables);
    if (panelEnvironment.outsideClickByFocus && GraphicalSession::isGnomeShellDesktop(variables) &&
        QGuiApplication::platformName() == QLatin1String("xcb")) {
        panelEnvironment.desktopClicks = std::make_unique<DesktopClickCatcher>(std::string());
    }
    PanelContentServices content;
    content.controller = [this] { return panelController_.get(); };
    content.activateApplication = [this](const ProcessLoad& row) { activation_->activate(row); };
    content.reduceMotion = desktopReducesMotion;
    content.defaults = defaults_;
    panelEnvironment.views = panelContentViews(std::move(content));
    panelController_ = std::make_unique<PopoverPanelController>(std::move(panelEnvironment));
    panelController_->setStatusButton([this] {
        return PanelGeometry::iconFrame(statusItem_ ? statusItem_->geometry() : QRect(), clickPointer_,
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

void AppDelegate::chooseStatusItem() {
    if (statusNotifier_ && statusNotifier_->isHosted()) {
        // One icon only: a host that also shows XEmbed icons would show both.
        statusItem_.reset();
    } else if (!statusItem_) {
        makeTrayIcon();
    }
    renderReticleIcon();
}

void AppDelegate::makeTrayIcon() {
    statusItem_ = std::make_unique<QSystemTrayIcon>();
    QObject::connect(statusItem_.get(), &QSystemTrayIcon::activated,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         if (isClick(reason)) {
                             clickPointer_ = QCursor::pos();
                             statusItemClicked();
                         }
                     });
    statusItem_->setToolTip("Sorv");
    renderReticleIcon();
    statusItem_->show();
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
    if (!reticleIcon_) {
        return;
    }
    if (statusItem_) {
        statusItem_->setIcon(QIcon(reticleIcon_->render(qApp->devicePixelRatio())));
    }
    if (statusNotifier_ && statusNotifier_->isHosted()) {
        QList<QImage> images;
        for (const int side : notifierIconSizes) {
            images.push_back(reticleIcon_->picture(side));
        }
        statusNotifier_->setIcon(images);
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
