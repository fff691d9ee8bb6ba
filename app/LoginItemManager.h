#pragma once

#include "platform/LoginItem.h"

// Keeps Sorv among the programs that start with the user's session.
namespace sorv::LoginItemManager {

// The user's own login item.
platform::LoginItemStatus status();
// Registers the login item when it is not registered, and points an enabled one whose program is gone at
// the running program; one the user turned off is left alone.
// A failed registration is dropped and tried again at the next launch.
void enableIfNeeded();
void enableIfNeeded(platform::LoginItem& item);

} // namespace sorv::LoginItemManager
