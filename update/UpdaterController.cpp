/*
 * Ties the updater to its delegate and keeps a shared instance in a QPointer, which turns null
 * when the application object deletes its child.
 */
#include "update/UpdaterController.h"

#include <QCoreApplication>
#include <QPointer>

#include <utility>

namespace sorv {

// silentInstall_ is declared first, so it exists before controller_ receives it and outlives it.
UpdaterController::UpdaterController(EventSink& analytics, SoftwareUpdater::Environment environment,
                                     QObject* parent)
    : QObject(parent), silentInstall_(analytics), controller_(silentInstall_, std::move(environment)) {}

UpdaterController& UpdaterController::shared(EventSink& analytics, SoftwareUpdater::Environment environment) {
    static QPointer<UpdaterController> instance;
    if (instance.isNull()) {
        instance = new UpdaterController(analytics, std::move(environment), QCoreApplication::instance());
    }
    return *instance;
}

} // namespace sorv
