#pragma once

#include "support/AnalyticsProperties.h"
#include "update/SilentInstallDelegate.h"
#include "update/SoftwareUpdater.h"

#include <QObject>

namespace sorv {

// Owns the updater and the delegate that reports its steps to analytics and installs updates at once.
// The updater is created not started; the program configures it and calls start.
class UpdaterController : public QObject {
public:
    // The program's one instance: the first call creates it from these arguments, as a child of the
    // application object, so it lives until the application ends; later calls return it unchanged.
    // analytics and environment.defaults must outlive the application object.
    static UpdaterController& shared(EventSink& analytics, SoftwareUpdater::Environment environment);

    UpdaterController(EventSink& analytics, SoftwareUpdater::Environment environment,
                      QObject* parent = nullptr);

    SoftwareUpdater& updater() { return controller_; }

private:
    SilentInstallDelegate silentInstall_;
    SoftwareUpdater controller_;
};

} // namespace sorv
