#pragma once

#include <QPoint>
#include <QSize>
#include <QString>
#include <QTemporaryDir>

#include <memory>

namespace sorv::test {

// A Wayland compositor of the test's own that only describes outputs (wl_output and xdg-output), listening on
// a socket in a folder of its own. It runs on the Qt event loop of the thread that made it, so a test serves
// its clients, in process or not, while it waits (waitUntil).
class WaylandTestDisplay {
public:
    struct Output {
        QPoint logicalPosition;
        QSize logicalSize;
        // As the output's mode is told: before the transform.
        QSize mode;
        int transform = 0; // wl_output's transform: 1 a quarter turn, 5 the same flipped
    };

    WaylandTestDisplay();
    ~WaylandTestDisplay();
    WaylandTestDisplay(const WaylandTestDisplay&) = delete;
    WaylandTestDisplay& operator=(const WaylandTestDisplay&) = delete;

    // Listens, announcing the xdg-output manager at `xdgOutputVersion` (1 to 3; 0 announces none until
    // advertiseXdgOutputManager) and outputs at `outputVersion` (3 or 4; 4 tells their names). False if the
    // socket cannot be made.
    bool start(int xdgOutputVersion = 3, int outputVersion = 4);
    QString socketPath() const;

    // Announces an output; its id for the calls below.
    int addOutput(const Output& output);
    // The name the output is told by, from wl_output's version 4 and xdg-output's version 2 on.
    QString outputName(int id) const;
    // Tells every client bound to the output its new description, ending with done.
    void changeOutput(int id, const Output& output);
    void removeOutput(int id);
    // Answers every request the clients have sent, at once, without the event loop: a test can then tell
    // what a client learns before its own event loop comes round to reading it.
    void serve();
    // Whether a client holds the output, which it has then heard of.
    bool isBound(int id) const;
    // Whether a client has been told the output's logical place and size.
    bool isDescribed(int id) const;
    void advertiseXdgOutputManager(int version = 3);
    // Ends every client's connection, as a compositor that goes away does.
    void disconnectClients();

private:
    struct Server;
    QTemporaryDir folder_;
    std::unique_ptr<Server> server_;
};

} // namespace sorv::test
