/*
 * Publishes a status icon over D-Bus. StatusNotifierItem holds the title and pictures, while an
 * adaptor attached to it serves them as properties, relays its change signals to the bus and turns
 * a host's Activate call into the activated signal. The constructor exports the object, then
 * claims a bus name, and only then hands that name to the watcher, so that whoever looks it up
 * finds an item behind it. Whenever a new watcher takes over, the item registers again, and a
 * running number tells a late answer from the current one.
 */
#include "app/StatusNotifierItem.h"

#include <QDBusAbstractAdaptor>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>

#include <unistd.h>

#include <atomic>

namespace sorv {

// The order of the fields is the wire format, (iiay) in D-Bus terms; the reader below must take
// them in the same order.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument << pixmap.width << pixmap.height << pixmap.bytes;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap) {
    argument.beginStructure();
    argument >> pixmap.width >> pixmap.height >> pixmap.bytes;
    argument.endStructure();
    return argument;
}

// On the wire this is (sa(iiay)ss), the pictures being written through the operator for a single
// pixmap.
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument << tip.iconName << tip.iconPixmap << tip.title << tip.description;
    argument.endStructure();
    return argument;
}

const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& tip) {
    argument.beginStructure();
    argument >> tip.iconName >> tip.iconPixmap >> tip.title >> tip.description;
    argument.endStructure();
    return argument;
}

// The item's face on the bus: the properties and calls hosts use.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ emptyName)
    Q_PROPERTY(QString IconAccessibleDesc READ title)
    Q_PROPERTY(QString AttentionAccessibleDesc READ title)
    Q_PROPERTY(sorv::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ emptyName)
    Q_PROPERTY(sorv::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ emptyName)
    Q_PROPERTY(sorv::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionMovieName READ emptyName)
    Q_PROPERTY(sorv::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)

public:
    // As a child of the item, the adaptor is found by ExportAdaptors and deleted along with it, so
    // item_ stays valid. The signals are connected by hand because the bus names are capitalised
    // and the item's are not.
    explicit StatusNotifierItemAdaptor(StatusNotifierItem* item) : QDBusAbstractAdaptor(item), item_(item) {
        connect(item, &StatusNotifierItem::newIcon, this, &StatusNotifierItemAdaptor::NewIcon);
        connect(item, &StatusNotifierItem::newToolTip, this, &StatusNotifierItemAdaptor::NewToolTip);
        connect(item, &StatusNotifierItem::newTitle, this, &StatusNotifierItemAdaptor::NewTitle);
    }

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("sorv"); }
    QString title() const { return item_->title(); }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString emptyName() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const { return item_->iconPixmaps(); }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    // The title is the tool tip's whole content, which is why setTitle announces both as changed.
    StatusNotifierToolTip toolTip() const { return {{}, {}, item_->title(), {}}; }
    // Tells hosts to send Activate for a click instead of opening a menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const {
        return QDBusObjectPath(QString::fromLatin1(StatusNotifierItem::menuPath));
    }

public slots:
    void Activate(int x, int y) {
        // Emitted first, so that the click takes effect whichever answer the caller gets.
        emit item_->activated(QPoint(x, y));
        // GNOME Shell's AppIndicator extension passes a single click on as Activate only until an
        // Activate has succeeded; from then on it waits for a double click. To it the click is answered
        // as cancelled, an answer it passes over in silence, so that every single click stays a click.
        if (item_->calledFromDBus() && isGnomeShell(item_->message().service())) {
            // Sending this reply also keeps Qt from sending its usual empty one after the slot
            // returns.
            item_->sendErrorReply(
                QStringLiteral("org.gtk.GDBus.UnmappedGError.Quark._g_2dio_2derror_2dquark.Code19"),
                QStringLiteral("Handled; ask again at the next single click."));
        }
    }
    // These three do nothing, but a host that calls them gets an ordinary reply instead of an
    // unknown-method error.
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString&) {}

signals:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);

private:
    // A message carries its sender's unique name, such as :1.42, so the shell's well-known name is
    // first resolved to its owner. An empty sender is ruled out beforehand, because a failed
    // lookup yields an empty string too and the two would match. The lookup waits for the bus to
    // answer.
    bool isGnomeShell(const QString& sender) const {
        const QDBusConnectionInterface* bus = item_->connection().interface();
        return bus != nullptr && !sender.isEmpty() &&
               bus->serviceOwner(QStringLiteral("org.gnome.Shell")).value() == sender;
    }

    StatusNotifierItem* item_;
};

namespace {

// Keeps the names of several items in one process apart: in process 4321 the first ends in
// -4321-1, the second in -4321-2.
std::atomic<int> itemCount{0};

// Qt can marshal these types only once they are registered; the static makes that happen a single
// time, however many items are created.
void registerTypes() {
    static const bool registered = [] {
        qDBusRegisterMetaType<StatusNotifierPixmap>();
        qDBusRegisterMetaType<StatusNotifierPixmaps>();
        qDBusRegisterMetaType<StatusNotifierToolTip>();
        return true;
    }();
    (void)registered;
}

} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection bus, QObject* parent)
    : QObject(parent), bus_(std::move(bus)),
      serviceName_(QStringLiteral("org.kde.StatusNotifierItem-%1-%2").arg(::getpid()).arg(++itemCount)),
      title_(QStringLiteral("Sorv")) {
    registerTypes();
    // Without a bus the item still keeps its title and icon, but has no adaptor and never becomes
    // hosted.
    if (!bus_.isConnected()) {
        return;
    }
    new StatusNotifierItemAdaptor(this);
    bus_.registerObject(QString::fromLatin1(itemPath), this, QDBusConnection::ExportAdaptors);
    bus_.registerService(serviceName_);
    const QString watcherName = QString::fromLatin1(watcherService);
    watcher_ = new QDBusServiceWatcher(watcherName, bus_, QDBusServiceWatcher::WatchForOwnerChange, this);
    connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this,
            [this](const QString&, const QString&, const QString& owner) {
                // An empty new owner means that the watcher left. Raising the number makes any
                // answer still on its way stale.
                if (owner.isEmpty()) {
                    ++registration_;
                    setHosted(false);
                } else {
                    // A watcher that starts knows nothing of the items that registered with the one before.
                    registerWithWatcher();
                }
            });
    // The service watcher reports only changes, so a watcher that already runs has to be asked
    // for. Asking after the subscription means that one starting in between is not missed.
    if (bus_.interface() != nullptr && bus_.interface()->isServiceRegistered(watcherName).value()) {
        registerWithWatcher();
    }
}

StatusNotifierItem::~StatusNotifierItem() {
    if (bus_.isConnected()) {
        // The name goes before the object, the reverse of the constructor, so that it never stands
        // for an item that is no longer there.
        bus_.unregisterService(serviceName_);
        bus_.unregisterObject(QString::fromLatin1(itemPath));
    }
}

void StatusNotifierItem::registerWithWatcher() {
    // Copied into the handler below. If call 1 is still open when a new watcher prompts call 2, an
    // error for call 1 finds registration_ at 2 and is ignored.
    const quint64 registration = ++registration_;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QString::fromLatin1(watcherService), QString::fromLatin1(watcherPath),
        QString::fromLatin1(watcherService), QStringLiteral("RegisterStatusNotifierItem"));
    call << serviceName_;
    // Taken as accepted at once; only an error in answer to the current call withdraws it.
    setHosted(true);
    auto* pending = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    connect(pending, &QDBusPendingCallWatcher::finished, this,
            [this, registration](QDBusPendingCallWatcher* w) {
                // Deleted later because this handler runs inside the object's own signal.
                w->deleteLater();
                if (registration == registration_ && w->isError()) {
                    setHosted(false);
                }
            });
}

void StatusNotifierItem::setHosted(bool hosted) {
    // Registering with a new watcher while already hosted therefore emits nothing.
    if (hosted != hosted_) {
        hosted_ = hosted;
        emit hostedChanged(hosted);
    }
}

// Converts the images once, so that a host reading the property gets finished bytes. Each call
// replaces the whole set and announces it, even when the pictures are the same; an empty list
// leaves no icon.
void StatusNotifierItem::setIcon(const QList<QImage>& images) {
    StatusNotifierPixmaps pixmaps;
    pixmaps.reserve(images.size());
    for (const QImage& image : images) {
        pixmaps.push_back(pixmap(image));
    }
    pixmaps_ = std::move(pixmaps);
    emit newIcon();
}

void StatusNotifierItem::setTitle(const QString& title) {
    if (title != title_) {
        title_ = title;
        emit newTitle();
        emit newToolTip();
    }
}

StatusNotifierPixmap StatusNotifierItem::pixmap(const QImage& image) {
    // Also undoes premultiplied alpha, the form in which ReticleIconView::picture paints.
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    StatusNotifierPixmap out{argb.width(), argb.height(), {}};
    // Widened before multiplying, so that the product is not computed in int. A 22 by 22 image
    // takes 1936 bytes, a null image none.
    out.bytes.resize(static_cast<qsizetype>(argb.width()) * argb.height() * 4);
    char* to = out.bytes.data();
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            // Written channel by channel, the bytes come out in the same order on any processor:
            // 0x80FF9F0A becomes 80, FF, 9F, 0A, where a plain copy on a little-endian machine
            // would reverse them.
            const QRgb p = line[x];
            *to++ = static_cast<char>(qAlpha(p));
            *to++ = static_cast<char>(qRed(p));
            *to++ = static_cast<char>(qGreen(p));
            *to++ = static_cast<char>(qBlue(p));
        }
    }
    return out;
}

} // namespace sorv

#include "StatusNotifierItem.moc"
