#pragma once

#include "platform/CompositorOutput.h"

#include <QObject>
#include <QString>

#include <memory>
#include <vector>

namespace sorv::platform {

// The outputs of the Wayland compositor that runs the session, learnt over a connection of Sorv's own beside
// the X one Qt uses: under XWayland the compositor's scale is out of an X client's sight. The connection
// stays open, so a change of outputs (a scale, a mode, a monitor plugged in) is learnt as the compositor
// announces it. Nothing to connect to, or a compositor that goes away: no outputs, and nothing else goes
// wrong.
class WaylandOutputs final : public QObject {
    Q_OBJECT
public:
    // Connects to the display socket at `socketPath`; an empty path connects nowhere.
    explicit WaylandOutputs(const QString& socketPath, QObject* parent = nullptr);
    ~WaylandOutputs() override;
    WaylandOutputs(const WaylandOutputs&) = delete;
    WaylandOutputs& operator=(const WaylandOutputs&) = delete;

    // The socket WAYLAND_DISPLAY names, as libwayland resolves it: an absolute path as it stands, else the
    // name under XDG_RUNTIME_DIR; empty when WAYLAND_DISPLAY is unset or the relative name has no runtime
    // folder.
    static QString sessionSocket();

    // Every output the compositor has described completely (its mode, logical place and logical size), in
    // the order it announced them.
    const std::vector<CompositorOutput>& outputs() const;

    // Takes in at once whatever the compositor has sent and not yet been read, without waiting for more: a
    // caller that must not act on outputs older than what the compositor told before it asks (a click on
    // the tray) need not wait for the event loop to come round to the socket.
    void readPending();

signals:
    // After every change of outputs(), the compositor's going away included.
    void changed();

private:
    struct Connection;
    std::unique_ptr<Connection> connection_;
    std::vector<CompositorOutput> outputs_;
};

} // namespace sorv::platform
