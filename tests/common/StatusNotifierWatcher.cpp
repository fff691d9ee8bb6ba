/*
 * Plays the tray's side of item registration over D-Bus: once started, calls to the exported slot
 * either add to the list of items or, while refusing, get an error back.
 */
#include "common/StatusNotifierWatcher.h"

namespace sorv::test {

namespace {
const QString watcherName = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
} // namespace

StatusNotifierWatcher::StatusNotifierWatcher(QDBusConnection bus) : bus_(std::move(bus)) {}

StatusNotifierWatcher::~StatusNotifierWatcher() {
    stop();
}

bool StatusNotifierWatcher::start() {
    // The object comes before the name, so a client that reacts to the name appearing already
    // finds something to call.
    started_ = bus_.registerObject(watcherPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(watcherName);
    return started_;
}

void StatusNotifierWatcher::stop() {
    if (started_) {
        bus_.unregisterService(watcherName);
        bus_.unregisterObject(watcherPath);
        started_ = false;
    }
}

void StatusNotifierWatcher::RegisterStatusNotifierItem(const QString& service) {
    if (refusing_) {
        sendErrorReply(QDBusError::AccessDenied, QStringLiteral("no items here"));
        return;
    }
    items_.push_back(service);
}

} // namespace sorv::test
