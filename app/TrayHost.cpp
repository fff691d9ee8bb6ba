/*
 * Tells whether the desktop has a tray to show an icon in, and which colour it wants. Events from
 * the session bus and from a separate X11 connection do no more than trigger update(), which reads
 * both sources anew, compares the result with the stored one and emits a signal for each
 * difference. An event that changed nothing therefore costs only a query. update() asks hasOwner()
 * before foreground(), because the first stores the window that the second reads.
 */
#include "app/TrayHost.h"

#include "panel/XConnection.h"

#include <QDBusConnectionInterface>
#include <QDBusServiceWatcher>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <string>

namespace sorv {

// A connection of its own, so that Qt's event handling is left as it is.
struct TrayHost::X11Tray {
    // Declared first, as `connection` is initialised from it; the notifier, declared last, is
    // destroyed before it and so stops watching the socket in time.
    XConnection x;
    xcb_connection_t* connection = x.get();
    xcb_window_t root = XCB_NONE;
    xcb_atom_t selection = XCB_NONE;
    xcb_atom_t colors = XCB_NONE;
    xcb_window_t owner = XCB_NONE;
    std::unique_ptr<QSocketNotifier> notifier;

    explicit X11Tray(const std::string& display) : x(display) {
        if (!x.isUsable()) {
            return;
        }
        root = x.screen()->root;
        // The selection is named after the screen, such as _NET_SYSTEM_TRAY_S0 for screen 0.
        selection = x.atom("_NET_SYSTEM_TRAY_S" + std::to_string(x.screenNumber()));
        colors = x.atom("_NET_SYSTEM_TRAY_COLORS");
        // A tray that starts announces itself with a MANAGER message to the root window.
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }

    bool isUsable() const { return x.isUsable(); }

    // Reads the selection's owner anew and watches it for its end.
    bool hasOwner() {
        if (!isUsable() || selection == XCB_NONE) {
            return false;
        }
        xcb_get_selection_owner_reply_t* reply = xcb_get_selection_owner_reply(
            connection, xcb_get_selection_owner(connection, selection), nullptr);
        const xcb_window_t current = reply != nullptr ? reply->owner : XCB_NONE;
        std::free(reply);
        // Events are requested when a window becomes the owner, not at each query. Without a reply
        // or an owner, `owner` becomes XCB_NONE and foreground() gives nothing.
        if (current != owner && current != XCB_NONE) {
            // Its end, and a change of the colours it publishes.
            const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
            xcb_change_window_attributes(connection, current, XCB_CW_EVENT_MASK, &mask);
            xcb_flush(connection);
        }
        owner = current;
        return owner != XCB_NONE;
    }

    // The owner's published colours; nothing without an owner or the property.
    std::optional<QColor> foreground() const {
        if (owner == XCB_NONE || colors == XCB_NONE) {
            return std::nullopt;
        }
        // The length 12 counts 32-bit units, three channels for each of four colours. The reply's
        // length is in bytes, hence the division by 4 below: 48 bytes make 12 values.
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            connection, xcb_get_property(connection, 0, owner, colors, XCB_ATOM_CARDINAL, 0, 12), nullptr);
        std::vector<std::uint32_t> values;
        if (reply != nullptr && reply->format == 32) {
            const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            values.assign(data, data + xcb_get_property_value_length(reply) / 4);
        }
        std::free(reply);
        return foregroundOf(values);
    }

    // Whether anything read may have changed the tray.
    bool drain() {
        bool relevant = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
            // The top bit marks events sent by a client, as MANAGER is: 161 & 0x7f gives 33, which
            // is XCB_CLIENT_MESSAGE.
            const std::uint8_t type = event->response_type & 0x7f;
            if (type == XCB_DESTROY_NOTIFY || type == XCB_CLIENT_MESSAGE) {
                relevant = true;
            }
            if (type == XCB_PROPERTY_NOTIFY &&
                reinterpret_cast<const xcb_property_notify_event_t*>(event)->atom == colors) {
                relevant = true;
            }
            std::free(event);
        }
        return relevant;
    }
};

TrayHost::TrayHost(QDBusConnection bus, const std::optional<std::string>& x11Display, QObject* parent)
    : QObject(parent), bus_(std::move(bus)) {
    if (bus_.isConnected()) {
        watcher_ = new QDBusServiceWatcher(QString::fromLatin1(watcherName), bus_,
                                           QDBusServiceWatcher::WatchForOwnerChange, this);
        connect(watcher_, &QDBusServiceWatcher::serviceOwnerChanged, this, [this] { update(); });
    }
    if (x11Display) {
        x11_ = std::make_unique<X11Tray>(*x11Display);
        if (x11_->isUsable()) {
            x11_->notifier = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(x11_->connection),
                                                               QSocketNotifier::Read);
            connect(x11_->notifier.get(), &QSocketNotifier::activated, this, [this] {
                if (x11_->drain()) {
                    update();
                }
            });
        } else {
            x11_.reset();
        }
    }
    present_ = false;
    // Finds a tray that was there already. Nobody outside can be connected to the signals yet, so
    // the first state has to be read through isPresent() and foregroundColor().
    update();
}

TrayHost::~TrayHost() = default;

std::unique_ptr<TrayHost> TrayHost::forSession() {
    const bool x11 = QGuiApplication::platformName() == QLatin1String("xcb");
    return std::make_unique<TrayHost>(QDBusConnection::sessionBus(),
                                      x11 ? std::optional<std::string>(std::string()) : std::nullopt);
}

// Needs the first three values, red, green and blue; fewer give nothing. Values beyond 16 bits are
// clamped: 70000 becomes 65535.
std::optional<QColor> TrayHost::foregroundOf(const std::vector<std::uint32_t>& colors) {
    if (colors.size() < 3) {
        return std::nullopt;
    }
    const auto channel = [&colors](std::size_t i) {
        return static_cast<quint16>(std::min<std::uint32_t>(colors[i], 0xFFFF));
    };
    return QColor::fromRgba64(channel(0), channel(1), channel(2));
}

// Either source is enough for presence, but the colour comes from an X11 tray only. Each value is
// stored before its own signal, so a slot that asks for it gets the new one.
void TrayHost::update() {
    const bool x11 = x11_ && x11_->hasOwner();
    const bool notifierHost = bus_.isConnected() && bus_.interface() != nullptr &&
                              bus_.interface()->isServiceRegistered(QString::fromLatin1(watcherName)).value();
    const bool present = x11 || notifierHost;
    const std::optional<QColor> foreground = x11 ? x11_->foreground() : std::nullopt;
    if (present != present_) {
        present_ = present;
        emit presenceChanged(present);
    }
    if (foreground != foreground_) {
        foreground_ = foreground;
        emit foregroundChanged();
    }
}

} // namespace sorv
