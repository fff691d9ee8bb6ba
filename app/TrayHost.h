#pragma once

#include <QDBusConnection>
#include <QObject>

#include <memory>
#include <optional>

class QDBusServiceWatcher;
class QSocketNotifier;

namespace sorv {

// Whether a system tray is there to show the status icon: an X11 tray (the owner of the selection
// _NET_SYSTEM_TRAY_S<screen>) or a StatusNotifier host (the name org.kde.StatusNotifierWatcher on the
// session bus). Both are watched through their own events; nothing is polled. Main thread only.
class TrayHost : public QObject {
    Q_OBJECT
public:
    static constexpr const char* watcherName = "org.kde.StatusNotifierWatcher";

    // `x11`: also watch the X11 tray of the display in DISPLAY (only where Qt runs on X11).
    TrayHost(QDBusConnection bus, bool x11, QObject* parent = nullptr);
    ~TrayHost() override;
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // The program's own: the session bus, and X11 when Qt runs on it.
    static std::unique_ptr<TrayHost> forSession();

    bool isPresent() const { return present_; }

signals:
    // Only when the presence changes.
    void presenceChanged(bool present);

private:
    struct X11Tray;

    void update();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<X11Tray> x11_;
    bool present_ = false;
};

} // namespace sorv
