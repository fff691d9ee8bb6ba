#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusContext>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QPoint>
#include <QString>

class QDBusServiceWatcher;

namespace sorv {

// One picture of the icon as StatusNotifier hosts take it: ARGB32, each pixel in network byte order.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The tool tip as StatusNotifier hosts take it: an icon (none here), a title and a longer text.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps iconPixmap;
    QString title;
    QString description;
};

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip);

// The status icon on StatusNotifier hosts (KDE Plasma, GNOME's AppIndicator extension, Xfce's plugin): an
// item of Sorv's own on the session bus, which registers itself with the hosts' watcher whenever one is
// there, so that every click reaches Sorv with the place where it happened. It is not a menu and offers
// no menu entries: a click activates it. Main thread only.
class StatusNotifierItem : public QObject, protected QDBusContext {
    Q_OBJECT
public:
    static constexpr const char* watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char* watcherPath = "/StatusNotifierWatcher";
    static constexpr const char* itemInterface = "org.kde.StatusNotifierItem";
    static constexpr const char* itemPath = "/StatusNotifierItem";
    // GNOME's AppIndicator extension shows only an item that names a menu; nothing is served at this path,
    // so no host finds entries in it.
    static constexpr const char* menuPath = "/MenuBar";

    explicit StatusNotifierItem(QDBusConnection bus, QObject* parent = nullptr);
    ~StatusNotifierItem() override;
    StatusNotifierItem(const StatusNotifierItem&) = delete;
    StatusNotifierItem& operator=(const StatusNotifierItem&) = delete;

    // The item's own name on the bus, which it hands to the watcher.
    const QString& serviceName() const { return serviceName_; }
    // A watcher is there and has not refused the item: a host shows it.
    bool isHosted() const { return hosted_; }

    // The icon at several sizes; hosts pick the one that fits their bar.
    void setIcon(const QList<QImage>& images);
    void setTitle(const QString& title);

    const StatusNotifierPixmaps& iconPixmaps() const { return pixmaps_; }
    const QString& title() const { return title_; }

    // ARGB32 in network byte order, as hosts read it.
    static StatusNotifierPixmap pixmap(const QImage& image);

signals:
    // A click on the icon at `point`, in the desktop's coordinates.
    void activated(QPoint point);
    // A watcher came and took the item, refused it, or went away.
    void hostedChanged(bool hosted);
    // For the bus: the icon or the tool tip changed.
    void newIcon();
    void newToolTip();
    void newTitle();

private:
    friend class StatusNotifierItemAdaptor;

    void registerWithWatcher();
    void setHosted(bool hosted);

    QDBusConnection bus_;
    QString serviceName_;
    QString title_;
    StatusNotifierPixmaps pixmaps_;
    QDBusServiceWatcher* watcher_ = nullptr;
    // Which registration is current: the answer to an earlier one that a new watcher overtook is stale.
    quint64 registration_ = 0;
    bool hosted_ = false;
};

} // namespace sorv

Q_DECLARE_METATYPE(sorv::StatusNotifierPixmap)
Q_DECLARE_METATYPE(sorv::StatusNotifierToolTip)
