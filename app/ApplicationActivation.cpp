/*
 * Handles a click on a row in two attempts: it asks the X11 window manager to activate a window
 * owned by one of the row's processes, and if no request could be sent it opens the application's
 * URL. Each X11 attempt opens a connection of its own, looks up what it needs through the small
 * helpers above the class, and closes the connection on return, so nothing is kept between calls.
 * The motion query at the end is independent of this and reads a desktop setting through GIO.
 */
#include "app/ApplicationActivation.h"

// Before any Qt header: GIO names a member `signals`, which Qt defines as a keyword.
#include <gio/gio.h>
#include <xcb/xcb.h>

#include "monitor/ProcessMonitor.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

namespace sorv {
namespace {

struct ConnectionDeleter {
    void operator()(xcb_connection_t* connection) const { xcb_disconnect(connection); }
};
using Connection = std::unique_ptr<xcb_connection_t, ConnectionDeleter>;

// xcb allocates replies with malloc and leaves them to the caller, so they are released with free
// rather than delete.
template <class Reply> using ReplyPtr = std::unique_ptr<Reply, decltype(&std::free)>;

// The 1 asks for an existing atom only: a name that no client has interned gives XCB_ATOM_NONE, as
// does a failed request.
xcb_atom_t atom(xcb_connection_t* connection, const char* name) {
    const ReplyPtr<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(
            connection, xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
            nullptr),
        &std::free);
    return reply ? reply->atom : static_cast<xcb_atom_t>(XCB_ATOM_NONE);
}

// Reads a property as 32-bit values, up to 65536 of them. A missing property has format 0 and
// gives an empty list, as does one of another type, for which the server sends no data.
std::vector<std::uint32_t> cardinals(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property,
                                     xcb_atom_t type) {
    const ReplyPtr<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, property, type, 0, 1 << 16), nullptr),
        &std::free);
    if (!reply || reply->format != 32) {
        return {};
    }
    const auto* values = static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
    // The length is in bytes: 12 bytes are 3 values.
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    return {values, values + std::max(0, count)};
}

} // namespace

ApplicationActivation::ApplicationActivation(ProcessMonitor& monitor,
                                             std::shared_ptr<platform::Applications> applications)
    : monitor_(monitor), applications_(std::move(applications)) {}

void ApplicationActivation::activate(const ProcessLoad& row) const {
    if (!row.appURL) {
        return;
    }
    // The window may belong to any process of the row, so all its member pids are tried.
    if (activateWindowOf(monitor_.memberPIDs(row))) {
        return;
    }
    if (applications_) {
        applications_->open(*row.appURL);
    }
}

bool ApplicationActivation::activateWindowOf(const std::vector<pid_t>& pids) {
    if (pids.empty() || std::getenv("DISPLAY") == nullptr) {
        return false;
    }
    int screenNumber = 0;
    const Connection connection(xcb_connect(nullptr, &screenNumber));
    // xcb_connect returns an object even when it fails, so the error state has to be asked for as
    // well.
    if (!connection || xcb_connection_has_error(connection.get()) != 0) {
        return false;
    }
    // Steps to the screen that the display name selected; its root window holds the window
    // manager's client list.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem == 0) {
        return false;
    }
    const xcb_window_t root = screens.data->root;
    const xcb_atom_t clientList = atom(connection.get(), "_NET_CLIENT_LIST");
    const xcb_atom_t wmPID = atom(connection.get(), "_NET_WM_PID");
    const xcb_atom_t activeWindow = atom(connection.get(), "_NET_ACTIVE_WINDOW");
    if (clientList == XCB_ATOM_NONE || wmPID == XCB_ATOM_NONE || activeWindow == XCB_ATOM_NONE) {
        return false;
    }
    for (const std::uint32_t window : cardinals(connection.get(), root, clientList, XCB_ATOM_WINDOW)) {
        const std::vector<std::uint32_t> pid = cardinals(connection.get(), window, wmPID, XCB_ATOM_CARDINAL);
        // A window that does not state its pid cannot be matched and is passed over. The first
        // match in the list's order wins.
        if (pid.empty() ||
            std::find(pids.begin(), pids.end(), static_cast<pid_t>(pid.front())) == pids.end()) {
            continue;
        }
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = activeWindow;
        message.data.data32[0] = 2; // the request comes from a pager-like tool, which window managers obey
        message.data.data32[1] = XCB_CURRENT_TIME;
        // Sent to the root window with the substructure masks, which is how the window manager
        // receives requests about windows of other clients.
        xcb_send_event(connection.get(), 0, root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&message));
        // xcb only queues requests; without the flush the message could be lost when the
        // connection closes on return.
        xcb_flush(connection.get());
        // True means that the request was sent, not that the window manager followed it.
        return true;
    }
    return false;
}

bool desktopReducesMotion() {
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (source == nullptr) {
        return false;
    }
    // Looked up first: GSettings aborts the program on a schema that is not installed.
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gnome.desktop.interface", TRUE);
    if (schema == nullptr) {
        return false;
    }
    bool reduces = false;
    // Reading a key that the schema lacks would abort the program just as a missing schema does.
    if (g_settings_schema_has_key(schema, "enable-animations")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        reduces = !g_settings_get_boolean(settings, "enable-animations");
        g_object_unref(settings);
    }
    // The lookup returned a reference that belongs to the caller; the default source above is not
    // owned and is not released.
    g_settings_schema_unref(schema);
    return reduces;
}

} // namespace sorv
