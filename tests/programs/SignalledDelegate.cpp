// Stands in for Sorv in the test of its end by a termination signal: the real delegate, started the way
// the program starts it, pauses the given process through its monitor, then runs until a signal ends it.
#include "app/AppDelegate.h"
#include "app/TerminationSignals.h"
#include "monitor/ProcessLoad.h"
#include "platform/linux/ProcfsProcessTable.h"

#include <QApplication>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    sorv::TerminationSignals::block();
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s PID\n", argv[0]);
        return 2;
    }
    const auto pid = static_cast<pid_t>(std::stol(argv[1]));

    int status = 0;
    {
        QApplication app(argc, argv);
        QApplication::setOrganizationName("Sorv");
        QApplication::setApplicationName("Sorv");
        QApplication::setApplicationVersion("0.0.0");
        QApplication::setQuitOnLastWindowClosed(false);

        sorv::AppDelegate delegate;
        delegate.applicationDidFinishLaunching();
        sorv::ProcessLoad row;
        row.id = pid;
        row.startTime = sorv::platform::ProcfsProcessTable().startTime(pid);
        if (!row.startTime || delegate.monitor() == nullptr) {
            return 1;
        }
        delegate.monitor()->pause(row);
        if (!delegate.monitor()->pausedPIDs()().contains(pid)) {
            return 1;
        }
        status = QApplication::exec();
        delegate.applicationWillTerminate();
    }
    return status;
}
