#include "app/AppDelegate.h"
#include "app/Relaunch.h"
#include "app/SingleInstance.h"
#include "app/TerminationSignals.h"
#include "platform/linux/CleanChild.h"

#include <QApplication>

#include <cstdio>
#include <optional>
#include <string>

int main(int argc, char** argv) {
    // Before any thread starts, so that no thread takes these signals the default way.
    sorv::TerminationSignals::block();
    // Room to keep every process's files open; children get back the limit Sorv started with.
    sorv::platform::raiseOpenFileLimit();

    int status = 0;
    std::optional<std::string> relaunch;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("Sorv");
        QApplication::setApplicationName("Sorv");
        QApplication::setApplicationVersion(SORV_VERSION);
        QApplication::setQuitOnLastWindowClosed(false);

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
