/*
 * Acts as a small Wayland server inside the test's process. `start` binds a socket and ties
 * libwayland's event loop to Qt's, so client requests reach the handler functions below. Each
 * output is an OutputState that its global and its client objects point to; binding adds an object
 * to the state's lists, and `changeOutput` walks those lists to send news. Events are only queued
 * when sent, so the calls that send them end with a flush.
 */
#include "common/WaylandTestDisplay.h"

#include "xdg-output-unstable-v1-server-protocol.h"

#include <QFile>
#include <QSocketNotifier>

#include <wayland-server.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <vector>

namespace sorv::test {

namespace {

// One announced output and every object clients made of it. The objects outlive the output when its global
// is removed; they then point at nothing and are told nothing.
struct OutputState {
    WaylandTestDisplay::Output description;
    QByteArray name;
    wl_global* global = nullptr;
    std::vector<wl_resource*> outputs;
    std::vector<wl_resource*> xdgOutputs;

    // Clients may keep their objects after the output is gone. Clearing the pointer makes
    // `stateOf` return null for them, so their later destruction does not touch this freed state.
    ~OutputState() {
        for (wl_resource* resource : outputs) {
            wl_resource_set_user_data(resource, nullptr);
        }
        for (wl_resource* resource : xdgOutputs) {
            wl_resource_set_user_data(resource, nullptr);
        }
    }
};

OutputState* stateOf(wl_resource* resource) {
    return static_cast<OutputState*>(wl_resource_get_user_data(resource));
}

// The whole number wl_output carries: the logical scale rounded up, as compositors with fractional scales do.
int wholeScale(const WaylandTestDisplay::Output& output) {
    // Odd transforms are quarter turns, so the mode's height is what runs along the logical width.
    // A 1920x1080 mode with transform 1 and a logical width of 720 gives 1080 / 720 = 1.5, sent as
    // 2. A logical size left unset has a width of -1 and gives 1.
    const int width = output.transform % 2 == 1 ? output.mode.height() : output.mode.width();
    if (output.logicalSize.width() <= 0) {
        return 1;
    }
    return static_cast<int>(std::ceil(static_cast<double>(width) / output.logicalSize.width()));
}

void sendDescription(wl_resource* resource, const WaylandTestDisplay::Output& output) {
    wl_output_send_geometry(resource, output.logicalPosition.x(), output.logicalPosition.y(), 0, 0,
                            WL_OUTPUT_SUBPIXEL_UNKNOWN, "Sorv", "Test output", output.transform);
    wl_output_send_mode(resource, WL_OUTPUT_MODE_CURRENT | WL_OUTPUT_MODE_PREFERRED, output.mode.width(),
                        output.mode.height(), 60000);
    // Another mode the output could take, which is not the one it shows.
    wl_output_send_mode(resource, 0, 1024, 768, 60000);
    // A client bound at an older version does not know this event, so it must not be sent one; the
    // same holds for the other version checks.
    if (wl_resource_get_version(resource) >= WL_OUTPUT_SCALE_SINCE_VERSION) {
        wl_output_send_scale(resource, wholeScale(output));
    }
}

void sendDone(wl_resource* resource) {
    if (wl_resource_get_version(resource) >= WL_OUTPUT_DONE_SINCE_VERSION) {
        wl_output_send_done(resource);
    }
}

// Before version 3 the logical place ends with a done of its own; from 3 on the output's done covers it.
void sendLogicalPlace(wl_resource* resource, const WaylandTestDisplay::Output& output) {
    zxdg_output_v1_send_logical_position(resource, output.logicalPosition.x(), output.logicalPosition.y());
    zxdg_output_v1_send_logical_size(resource, output.logicalSize.width(), output.logicalSize.height());
    if (wl_resource_get_version(resource) < 3) {
        zxdg_output_v1_send_done(resource);
    }
}

void destroyResource(wl_client*, wl_resource* resource) {
    wl_resource_destroy(resource);
}

const struct wl_output_interface outputImplementation { .release = destroyResource };
const struct zxdg_output_v1_interface xdgOutputImplementation { .destroy = destroyResource };

// Called by libwayland whenever the object ends, by request or with its client. It takes the
// object off the list so that `changeOutput` does not send to a freed resource; a null state means
// the output went first.
void forgetOutput(wl_resource* resource) {
    if (OutputState* state = stateOf(resource)) {
        std::erase(state->outputs, resource);
    }
}

void forgetXdgOutput(wl_resource* resource) {
    if (OutputState* state = stateOf(resource)) {
        std::erase(state->xdgOutputs, resource);
    }
}

void bindOutput(wl_client* client, void* data, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource = wl_resource_create(client, &wl_output_interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    auto* state = static_cast<OutputState*>(data);
    // `forgetOutput` is registered together with the state pointer, so an object on the list also
    // leaves it when it is destroyed.
    wl_resource_set_implementation(resource, &outputImplementation, state, forgetOutput);
    state->outputs.push_back(resource);
    // Told once, before the first done.
    if (wl_resource_get_version(resource) >= WL_OUTPUT_NAME_SINCE_VERSION) {
        wl_output_send_name(resource, state->name.constData());
        wl_output_send_description(resource, "An output of a test");
    }
    sendDescription(resource, state->description);
    sendDone(resource);
}

void getXdgOutput(wl_client* client, wl_resource* manager, std::uint32_t id, wl_resource* output) {
    wl_resource* resource =
        wl_resource_create(client, &zxdg_output_v1_interface, wl_resource_get_version(manager), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    OutputState* state = stateOf(output);
    // Set before the null check: a client can ask about an output that was just removed, and its
    // new object must still answer a destroy request. Such an object stays silent and is on no
    // list.
    wl_resource_set_implementation(resource, &xdgOutputImplementation, state, forgetXdgOutput);
    if (state == nullptr) {
        return;
    }
    state->xdgOutputs.push_back(resource);
    if (wl_resource_get_version(resource) >= ZXDG_OUTPUT_V1_NAME_SINCE_VERSION) {
        zxdg_output_v1_send_name(resource, state->name.constData());
        zxdg_output_v1_send_description(resource, "An output of a test");
    }
    sendLogicalPlace(resource, state->description);
    // From version 3 on the xdg-output has no done of its own in use, so the wl_output's done is
    // sent again to complete the logical place.
    if (wl_resource_get_version(resource) >= 3) {
        sendDone(output);
    }
}

const struct zxdg_output_manager_v1_interface managerImplementation {
    .destroy = destroyResource, .get_xdg_output = getXdgOutput
};

void bindManager(wl_client* client, void*, std::uint32_t version, std::uint32_t id) {
    wl_resource* resource =
        wl_resource_create(client, &zxdg_output_manager_v1_interface, static_cast<int>(version), id);
    if (resource == nullptr) {
        wl_client_post_no_memory(client);
        return;
    }
    wl_resource_set_implementation(resource, &managerImplementation, nullptr, nullptr);
}

} // namespace

struct WaylandTestDisplay::Server {
    Server() = default;
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        // The notifier watches the event loop's descriptor, so it must go before the display that
        // owns that loop.
        notifier.reset();
        if (display != nullptr) {
            // The clients' objects go first: their destroy handlers still find the outputs they belong to.
            wl_display_destroy_clients(display);
            wl_display_destroy(display);
        }
    }

    void flush() { wl_display_flush_clients(display); }

    QString path;
    wl_display* display = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    std::map<int, std::unique_ptr<OutputState>> outputs;
    int lastId = 0;
    int outputVersion = 4;
};

WaylandTestDisplay::WaylandTestDisplay() = default;
WaylandTestDisplay::~WaylandTestDisplay() = default;

bool WaylandTestDisplay::start(int xdgOutputVersion, int outputVersion) {
    if (server_ || !folder_.isValid()) {
        return false;
    }
    const QString path = folder_.filePath(QStringLiteral("wayland-0"));
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // sun_path holds 108 bytes on Linux, so a path of 107 bytes still fits with its ending zero
    // and one of 108 is refused.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return false;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return false;
    }
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd, 16) != 0) {
        ::close(fd);
        return false;
    }
    auto server = std::make_unique<Server>();
    server->display = wl_display_create();
    // Once the display has accepted the descriptor it owns it; until then each failing path has to
    // close it here.
    if (server->display == nullptr || wl_display_add_socket_fd(server->display, fd) != 0) {
        ::close(fd);
        return false;
    }
    server->path = path;
    server->outputVersion = outputVersion;
    wl_event_loop* loop = wl_display_get_event_loop(server->display);
    server->notifier = std::make_unique<QSocketNotifier>(wl_event_loop_get_fd(loop), QSocketNotifier::Read);
    // The plain pointer stays good after the move into `server_`, since only the owner changes and
    // not the object. The notifier is also the connection's context, so the handler cannot run
    // after it is destroyed.
    Server* s = server.get();
    QObject::connect(s->notifier.get(), &QSocketNotifier::activated, s->notifier.get(), [s, loop] {
        // A timeout of 0 handles what is ready and returns, so Qt's loop is not held up; the flush
        // then sends the replies.
        wl_event_loop_dispatch(loop, 0);
        s->flush();
    });
    // Must come before the manager is announced, because `advertiseXdgOutputManager` does nothing
    // without a server.
    server_ = std::move(server);
    if (xdgOutputVersion > 0) {
        advertiseXdgOutputManager(xdgOutputVersion);
    }
    return true;
}

QString WaylandTestDisplay::socketPath() const {
    return server_ ? server_->path : QString();
}

int WaylandTestDisplay::addOutput(const Output& output) {
    if (!server_) {
        return 0;
    }
    // Ids start at 1, leaving 0 for failure, and are not reused after a removal: if output 1 is
    // removed, the next is still 2, named TEST-2.
    const int id = ++server_->lastId;
    auto state = std::make_unique<OutputState>();
    state->description = output;
    state->name = "TEST-" + QByteArray::number(id);
    // The global keeps a plain pointer to the state, which moving the unique_ptr into the map does
    // not change.
    state->global = wl_global_create(server_->display, &wl_output_interface, server_->outputVersion,
                                     state.get(), bindOutput);
    server_->outputs.emplace(id, std::move(state));
    server_->flush();
    return id;
}

QString WaylandTestDisplay::outputName(int id) const {
    if (!server_ || !server_->outputs.contains(id)) {
        return {};
    }
    return QString::fromUtf8(server_->outputs.at(id)->name);
}

void WaylandTestDisplay::changeOutput(int id, const Output& output) {
    if (!server_ || !server_->outputs.contains(id)) {
        return;
    }
    OutputState& state = *server_->outputs.at(id);
    state.description = output;
    for (wl_resource* resource : state.outputs) {
        sendDescription(resource, output);
    }
    for (wl_resource* resource : state.xdgOutputs) {
        sendLogicalPlace(resource, output);
    }
    // Done goes out last, after the new mode and the new logical place, so a client that waits for
    // it applies both as one change.
    for (wl_resource* resource : state.outputs) {
        sendDone(resource);
    }
    server_->flush();
}

void WaylandTestDisplay::removeOutput(int id) {
    if (!server_) {
        return;
    }
    const auto found = server_->outputs.find(id);
    if (found == server_->outputs.end()) {
        return;
    }
    // The global goes first, so no later bind can reach `bindOutput` with a freed state. Erasing
    // the entry then detaches the objects clients still hold.
    wl_global_destroy(found->second->global);
    server_->outputs.erase(found);
    server_->flush();
}

void WaylandTestDisplay::serve() {
    if (!server_) {
        return;
    }
    wl_event_loop* loop = wl_display_get_event_loop(server_->display);
    // A connection accepted in one pass has its requests read in the next.
    pollfd ready{wl_event_loop_get_fd(loop), POLLIN, 0};
    // Polling without a wait repeats until nothing is readable, so it returns at once when no
    // client has sent anything.
    while (::poll(&ready, 1, 0) > 0) {
        wl_event_loop_dispatch(loop, 0);
        server_->flush();
    }
}

bool WaylandTestDisplay::isBound(int id) const {
    return server_ && server_->outputs.contains(id) && !server_->outputs.at(id)->outputs.empty();
}

bool WaylandTestDisplay::isDescribed(int id) const {
    return server_ && server_->outputs.contains(id) && !server_->outputs.at(id)->xdgOutputs.empty();
}

void WaylandTestDisplay::advertiseXdgOutputManager(int version) {
    if (!server_) {
        return;
    }
    wl_global_create(server_->display, &zxdg_output_manager_v1_interface, version, nullptr, bindManager);
    server_->flush();
}

void WaylandTestDisplay::disconnectClients() {
    if (!server_) {
        return;
    }
    // Destroying a client unlinks it from the display's list, so the clients are gathered first
    // and the list is not walked while it changes. The outputs stay announced and the socket still
    // listens, so clients can connect again.
    std::vector<wl_client*> clients;
    wl_list* list = wl_display_get_client_list(server_->display);
    for (wl_list* link = list->next; link != list; link = link->next) {
        clients.push_back(wl_client_from_link(link));
    }
    for (wl_client* client : clients) {
        wl_client_destroy(client);
    }
}

} // namespace sorv::test
