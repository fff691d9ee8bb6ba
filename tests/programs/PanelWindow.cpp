// The floating panel's window on an X display of a test's own, for the tests of what it tells the window
// manager:
//
//   sorv_panel_window DISPLAY SCALE LOG
//
// Shows the window at the device pixel ratio SCALE, 354 x 404 with a 330 x 117 card 12 in from its top left,
// writes "window ID" to LOG, and runs until it is ended.
#include "panel/KeyablePanel.h"

#include <QApplication>

#include <cstdio>
#include <fstream>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: sorv_panel_window DISPLAY SCALE LOG\n");
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qputenv("DISPLAY", argv[1]);
    qputenv("QT_SCALE_FACTOR", argv[2]);
    int qtArgc = 1;
    QApplication app(qtArgc, argv);

    sorv::KeyablePanel panel;
    panel.resize(354, 404);
    panel.setCardGeometry(QRect(12, 12, 330, 117));
    panel.show();
    std::ofstream(argv[3]) << "window " << panel.winId() << "\n";
    return app.exec();
}
