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
    if (item.status() == platform::LoginItemStatus::notRegistered) {
        (void)item.registerApplication();
    }
}

} // namespace sorv::LoginItemManager
