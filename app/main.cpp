#include "app/AppDelegate.h"
#include "app/Relaunch.h"
#include "app/TerminationSignals.h"

#include <QApplication>

int main(int argc, char** argv) {
    // Before any thread starts, so that no thread takes these signals the default way.
    sorv::TerminationSignals::block();

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Sorv");
    QApplication::setApplicationName("Sorv");
    QApplication::setApplicationVersion(SORV_VERSION);
    QApplication::setQuitOnLastWindowClosed(false);

    sorv::AppDelegate delegate;
    delegate.applicationDidFinishLaunching();
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();

    if (const auto& executable = delegate.relaunchPath()) {
        sorv::relaunchExecutable(*executable);
    }
    return status;
}
