#pragma once

namespace sorv::platform {

// Whether Sorv starts with the user's session.
enum class LoginItemStatus {
    notRegistered,    // no entry: Sorv may register itself
    enabled,          // registered and active
    requiresApproval, // registered, but the user turned it off: left alone
    notFound,         // the entry cannot be located or read
};

class LoginItem {
public:
    virtual ~LoginItem() = default;
    virtual LoginItemStatus status() const = 0;
    // Registers the running program; false when that failed.
    virtual bool registerApplication() = 0;
    // An enabled entry of Sorv's own whose program no longer exists (moved or deleted) is pointed at the
    // running program; a disabled or foreign entry is left alone. True when the entry was changed.
    virtual bool repairExecutable() = 0;
};

} // namespace sorv::platform
