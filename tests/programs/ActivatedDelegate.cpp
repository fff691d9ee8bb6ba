// The real delegate on screens and a message bus of a test's own, for the tests of where a click on the
// status item that a tray host reports over the bus opens the panel:
//
//   sorv_activated_delegate SCREENS BUS LOG
//
// SCREENS is the offscreen platform's configuration file, which lays out its screens; BUS the address of the
// session bus. At each opening, writes "opened X Y WIDTH HEIGHT above|below" (the panel's frame, and
// whether it opened above the icon) to LOG; runs until a termination signal ends it as it ends Sorv, having
// saved its settings.
#include "app/AppDelegate.h"
#include "app/TerminationSignals.h"
#include "panel/KeyablePanel.h"

#include <QApplication>
#include <QDBusConnection>

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char** argv) {
    sorv::TerminationSignals::block();
    if (argc != 4) {
        std::fprintf(stderr, "usage: sorv_activated_delegate SCREENS BUS LOG\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + argv[1]);
    const std::string log = argv[3];
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setOrganizationName("Sorv");
    QApplication::setApplicationName("Sorv");
    QApplication::setApplicationVersion("0.0.0");
    QApplication::setQuitOnLastWindowClosed(false);

    sorv::AppDelegate delegate(
        QDBusConnection::connectToBus(QString::fromLocal8Bit(argv[2]), QStringLiteral("sorv")));
    delegate.applicationDidFinishLaunching();
    sorv::PopoverPanelController* controller = delegate.panelController();
    if (controller == nullptr) {
        return 1;
    }
    QObject::connect(controller, &sorv::PopoverPanelController::didOpen, [controller, &log] {
        const QRect frame = controller->panel()->geometry();
        std::ofstream(log, std::ios::app)
            << "opened " << frame.x() << ' ' << frame.y() << ' ' << frame.width() << ' ' << frame.height()
            << ' ' << (controller->isAboveIcon() ? "above" : "below") << std::endl;
    });
    const int status = QApplication::exec();
    delegate.applicationWillTerminate();
    return status;
}
