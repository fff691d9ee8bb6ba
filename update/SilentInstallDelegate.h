#pragma once

#include "support/AnalyticsProperties.h"
#include "update/SoftwareUpdaterDelegate.h"

#include <string>

namespace sorv {

// Reports every step of the update cycle to analytics and has a downloaded update installed at once.
class SilentInstallDelegate final : public SoftwareUpdaterDelegate {
public:
    // The property that carries an error's description, with the home folder shown as "~".
    static constexpr const char* kErrorTextKey = "error_description";
    static constexpr int kErrorTextLength = 160;

    explicit SilentInstallDelegate(EventSink& analytics) : analytics_(analytics) {}

    void checkScheduled(double delaySeconds) override;
    void checkNotScheduled() override;
    void updateFound(const UpdateItem& item) override;
    void noUpdateFound(const UpdateError& error) override;
    void updateDownloaded(const UpdateItem& item) override;
    void downloadFailed(const UpdateItem& item, const UpdateError& error) override;
    void updateAborted(const UpdateError& error) override;
    void willInstall(const UpdateItem& item) override;
    bool installOnQuitRequested(const UpdateItem& item, const std::function<void()>& installNow) override;

    void report(const std::string& event, const AnalyticsProperties& properties = {});
    static AnalyticsProperties properties(const UpdateItem& item);
    static AnalyticsProperties properties(const UpdateError& error, const std::string& stage);

private:
    EventSink& analytics_;
};

} // namespace sorv
