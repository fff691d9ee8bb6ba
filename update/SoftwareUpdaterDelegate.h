#pragma once

#include "update/UpdateError.h"
#include "update/UpdateItem.h"

#include <functional>

namespace sorv {

// What the updater tells its owner about each step of the update cycle; every call comes on the main thread.
class SoftwareUpdaterDelegate {
public:
    virtual ~SoftwareUpdaterDelegate() = default;

    // The next check runs after delaySeconds.
    virtual void checkScheduled(double delaySeconds) = 0;
    // No check will run: automatic checks are off, or the feed, the key or a replaceable executable is
    // missing.
    virtual void checkNotScheduled() = 0;
    virtual void updateFound(const UpdateItem& item) = 0;
    virtual void noUpdateFound(const UpdateError& error) = 0;
    // The file arrived, has the stated length and its signature verifies.
    virtual void updateDownloaded(const UpdateItem& item) = 0;
    virtual void downloadFailed(const UpdateItem& item, const UpdateError& error) = 0;
    // The cycle ended early: the feed could not be fetched or read, or installing failed.
    virtual void updateAborted(const UpdateError& error) = 0;
    virtual void willInstall(const UpdateItem& item) = 0;
    // A verified update waits. True: the delegate takes charge and calls installNow when it wants the update
    // installed (the executable replaced, then a relaunch requested). False: the update is dropped and the
    // next scheduled check offers it again.
    virtual bool installOnQuitRequested(const UpdateItem& item, const std::function<void()>& installNow) = 0;
};

} // namespace sorv
