/*
 * Brings the login item into order with at most one action per call, chosen by its current status;
 * the overload without an argument applies this to the user's own item.
 */
#include "app/LoginItemManager.h"

#include "platform/linux/XdgAutostart.h"

namespace sorv::LoginItemManager {

platform::LoginItemStatus status() {
    return platform::XdgAutostart::forUser().status();
}

void enableIfNeeded() {
    platform::XdgAutostart item = platform::XdgAutostart::forUser();
    enableIfNeeded(item);
}

void enableIfNeeded(platform::LoginItem& item) {
    switch (item.status()) {
    case platform::LoginItemStatus::notRegistered:
        (void)item.registerApplication();
        break;
    case platform::LoginItemStatus::enabled:
        (void)item.repairExecutable();
        break;
    // Neither state is changed here, so a user's refusal is not overridden.
    case platform::LoginItemStatus::requiresApproval:
    case platform::LoginItemStatus::notFound:
        break;
    }
}

} // namespace sorv::LoginItemManager
