#include "app/AppDelegate.h"
#include "app/GraphicalSession.h"
#include "app/Relaunch.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/linux/CleanChild.h"
#include "platform/linux/KdeGlobals.h"
#include "ui/kit/FrameClock.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    // Before any thread starts, so that no thread takes these signals the default way.
    sorv::TerminationSignals::block();
    // Room to keep every process's files open; children get back the limit Sorv started with.
    sorv::platform::raiseOpenFileLimit();

    // The platform and its theme go on the command line rather than into the environment, which launched
    // applications would inherit.
    const auto variables = sorv::GraphicalSession::processVariables();
    const std::optional<std::string> platform = sorv::GraphicalSession::chosenPlatform(variables);
    if (!sorv::GraphicalSession::displayAvailable(variables, platform)) {
        std::fprintf(stderr, "%s\n", sorv::GraphicalSession::noDisplayMessage);
        return 1;
    }
    const std::optional<std::string> theme =
        sorv::GraphicalSession::chosenTheme(variables, sorv::platform::KdeGlobals::hasSpecialFile);
    std::vector<std::string> options;
    if (platform) {
        options.insert(options.end(), {"-platform", *platform});
    }
    if (theme) {
        options.insert(options.end(), {"-platformtheme", *theme});
    }
    std::vector<char*> arguments(argv, argv + argc);
    for (std::string& option : options) {
        arguments.push_back(option.data());
    }
    arguments.push_back(nullptr);
    int argumentCount = static_cast<int>(arguments.size()) - 1;

    int status = 0;
    std::optional<std::string> relaunch;
    {
        sorv::GraphicalSession::guardPlatformStart();
        QApplication app(argumentCount, arguments.data());
        sorv::GraphicalSession::platformStarted();
        QApplication::setOrganizationName("Sorv");
        QApplication::setApplicationName("Sorv");
        QApplication::setApplicationVersion(SORV_VERSION);
        QApplication::setQuitOnLastWindowClosed(false);
        sorv::FrameClock frames;
        frames.install();

        // Before any monitor exists: a second launch must leave the running one's processes and files alone.
        sorv::SingleInstance instance;
        switch (instance.claim()) {
        case sorv::SingleInstance::Role::reopened:
            return 0;
        case sorv::SingleInstance::Role::occupied:
            std::fprintf(stderr, "Sorv is already running and does not answer.\n");
            return 1;
        case sorv::SingleInstance::Role::first:
        case sorv::SingleInstance::Role::alone:
            break;
        }

        sorv::AppDelegate delegate;
        QObject::connect(&instance, &sorv::SingleInstance::reopenRequested,
                         [&delegate] { delegate.applicationShouldHandleReopen(); });
        delegate.applicationDidFinishLaunching();
        status = QApplication::exec();
        delegate.applicationWillTerminate();
        relaunch = delegate.relaunchPath();
    }
    // Only once this instance has let go of its files and threads, so the new one starts clean.
    if (relaunch) {
        sorv::relaunchExecutable(*relaunch);
    }
    return status;
}
