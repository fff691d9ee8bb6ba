#include "app/LinuxEnvironment.h"
#include "app/TerminationSignals.h"
#include "monitor/ProcessMonitor.h"

#include <QApplication>

#include <memory>

int main(int argc, char** argv) {
    // Before any thread starts, so that no thread takes these signals the default way.
    sorv::TerminationSignals::block();

    QApplication app(argc, argv);
    QApplication::setOrganizationName("Sorv");
    QApplication::setApplicationName("Sorv");
    QApplication::setQuitOnLastWindowClosed(false);

    auto monitor = std::make_unique<sorv::ProcessMonitor>(sorv::linuxMonitorEnvironment());

    sorv::TerminationSignals termination([](int) { QApplication::exit(0); });

    const int status = QApplication::exec();
    monitor.reset();
    return status;
}
