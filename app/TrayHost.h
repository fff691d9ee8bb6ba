#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QObject>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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

    // `x11Display`: also watch the X11 tray of that display ("" for the one in DISPLAY; only where Qt
    // runs on X11).
    TrayHost(QDBusConnection bus, const std::optional<std::string>& x11Display, QObject* parent = nullptr);
    ~TrayHost() override;
    TrayHost(const TrayHost&) = delete;
    TrayHost& operator=(const TrayHost&) = delete;

    // The program's own: the session bus, and X11 when Qt runs on it.
    static std::unique_ptr<TrayHost> forSession();

    bool isPresent() const { return present_; }
    // The colour an X11 tray asks its icons to draw in (_NET_SYSTEM_TRAY_COLORS on the selection's
    // owner); nothing where it does not say.
    std::optional<QColor> foregroundColor() const { return foreground_; }

    // The foreground of the property's twelve 16-bit channels (foreground, error, warning, success).
    static std::optional<QColor> foregroundOf(const std::vector<std::uint32_t>& colors);

signals:
    // Only when the presence changes.
    void presenceChanged(bool present);
    // Only when the tray's foreground colour changes, comes or goes.
    void foregroundChanged();

private:
    struct X11Tray;

    void update();

    QDBusConnection bus_;
    QDBusServiceWatcher* watcher_ = nullptr;
    std::unique_ptr<X11Tray> x11_;
    bool present_ = false;
    std::optional<QColor> foreground_;
};

} // namespace sorv
