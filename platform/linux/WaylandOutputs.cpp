#include "platform/linux/WaylandOutputs.h"

#include "xdg-output-unstable-v1-client-protocol.h"

#include <QFile>
#include <QSocketNotifier>

#include <wayland-client.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

namespace sorv::platform {

namespace {

template <auto Destroy> struct Destroyer {
    template <typename T> void operator()(T* object) const { Destroy(object); }
};

// Release (version 3) tells the compositor it may forget the object; before that the proxy can only be
// dropped.
void releaseOutput(wl_output* output) {
    if (wl_output_get_version(output) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(output);
    } else {
        wl_output_destroy(output);
    }
}

// A connected stream socket to the display, or -1. Connected here rather than by wl_display_connect, which
// would take a WAYLAND_SOCKET handed to the program in place of the path.
int connectTo(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || static_cast<std::size_t>(name.size()) >= sizeof address.sun_path) {
        return -1;
    }
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return -1;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

struct WaylandOutputs::Connection {
    // What the compositor has said of one output; its events change `pending`, its done makes that current.
    struct Output {
        struct State {
            QSize mode;
            std::int32_t transform = WL_OUTPUT_TRANSFORM_NORMAL;
            QPoint logicalPosition;
            QSize logicalSize;
            QString name;
        };

        std::uint32_t name = 0;
        std::unique_ptr<wl_output, Destroyer<&releaseOutput>> output;
        std::unique_ptr<zxdg_output_v1, Destroyer<&zxdg_output_v1_destroy>> xdgOutput;
        State pending;
        State current;

        void commit() { current = pending; }
        // Version 1 has no done event: each event stands alone.
        void commitAlone() {
            if (wl_output_get_version(output.get()) < WL_OUTPUT_DONE_SINCE_VERSION) {
                commit();
            }
        }

        std::optional<CompositorOutput> described() const {
            if (current.mode.isEmpty() || current.logicalSize.isEmpty()) {
                return std::nullopt;
            }
            // A quarter turn (odd transforms, flipped or not) lays the mode's width along the logical height.
            const int width = current.transform % 2 == 1 ? current.mode.height() : current.mode.width();
            return CompositorOutput{QRect(current.logicalPosition, current.logicalSize),
                                    static_cast<double>(width) / current.logicalSize.width(), current.name};
        }

        void watchLogicalPlace(zxdg_output_manager_v1* manager) {
            xdgOutput.reset(zxdg_output_manager_v1_get_xdg_output(manager, output.get()));
            zxdg_output_v1_add_listener(xdgOutput.get(), &xdgListener, this);
        }

        static const wl_output_listener outputListener;
        static const zxdg_output_v1_listener xdgListener;
    };

    explicit Connection(WaylandOutputs& owner) : owner(owner) {}
    ~Connection() { release(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    bool open(int fd) {
        display.reset(wl_display_connect_to_fd(fd)); // closes the socket itself when it fails
        if (!display) {
            return false;
        }
        registry.reset(wl_display_get_registry(display.get()));
        wl_registry_add_listener(registry.get(), &registryListener, this);
        const int displayFd = wl_display_get_fd(display.get());
        reader = std::make_unique<QSocketNotifier>(displayFd, QSocketNotifier::Read);
        QObject::connect(reader.get(), &QSocketNotifier::activated, reader.get(), [this] { readEvents(); });
        writer = std::make_unique<QSocketNotifier>(displayFd, QSocketNotifier::Write);
        writer->setEnabled(false);
        QObject::connect(writer.get(), &QSocketNotifier::activated, writer.get(), [this] {
            if (!flush()) {
                fail();
            }
        });
        return flush();
    }

    // Everything the compositor sent so far, without ever waiting for more. libwayland reads at most its
    // buffer's worth at a time, so it reads again while more is waiting, though never without end.
    void readEvents() {
        constexpr int mostReads = 16;
        for (int reads = 0; reads < mostReads; ++reads) {
            wl_display* d = display.get();
            if (d == nullptr) {
                return;
            }
            while (wl_display_prepare_read(d) != 0) {
                if (wl_display_dispatch_pending(d) < 0) {
                    fail();
                    return;
                }
            }
            pollfd socket{wl_display_get_fd(d), POLLIN, 0};
            const bool waiting = ::poll(&socket, 1, 0) > 0;
            if (!waiting) {
                wl_display_cancel_read(d);
            } else if (wl_display_read_events(d) < 0) {
                // A hang-up reads as the end of the stream, which libwayland takes for an error.
                fail();
                return;
            }
            if (wl_display_dispatch_pending(d) < 0 || !flush() || wl_display_get_error(d) != 0) {
                fail();
                return;
            }
            if (!waiting) {
                break;
            }
        }
        publish();
    }

    // Whatever is left unsent waits for the socket to take it.
    bool flush() {
        if (wl_display_flush(display.get()) >= 0) {
            writer->setEnabled(false);
            return true;
        }
        if (errno == EAGAIN) {
            writer->setEnabled(true);
            return true;
        }
        return false;
    }

    void publish() {
        std::vector<CompositorOutput> described;
        for (const auto& output : outputs) {
            if (const auto one = output->described()) {
                described.push_back(*one);
            }
        }
        if (described != owner.outputs_) {
            owner.outputs_ = std::move(described);
            emit owner.changed();
        }
    }

    // The compositor is gone or broke the connection: nothing is known of its outputs any more.
    void fail() {
        release();
        if (!owner.outputs_.empty()) {
            owner.outputs_.clear();
            emit owner.changed();
        }
    }

    void release() {
        // Disabled rather than destroyed: this may run inside one of their own activations.
        if (reader) {
            reader->setEnabled(false);
        }
        if (writer) {
            writer->setEnabled(false);
        }
        outputs.clear();
        manager.reset();
        registry.reset();
        display.reset();
    }

    void announced(std::uint32_t name, const char* interface, std::uint32_t version) {
        if (version == 0) {
            return;
        }
        if (std::strcmp(interface, wl_output_interface.name) == 0) {
            auto output = std::make_unique<Output>();
            output->name = name;
            output->output.reset(static_cast<wl_output*>(
                wl_registry_bind(registry.get(), name, &wl_output_interface, std::min(version, 4u))));
            wl_output_add_listener(output->output.get(), &Output::outputListener, output.get());
            if (manager) {
                output->watchLogicalPlace(manager.get());
            }
            outputs.push_back(std::move(output));
        } else if (std::strcmp(interface, zxdg_output_manager_v1_interface.name) == 0 && !manager) {
            managerName = name;
            manager.reset(static_cast<zxdg_output_manager_v1*>(wl_registry_bind(
                registry.get(), name, &zxdg_output_manager_v1_interface, std::min(version, 3u))));
            // Outputs announced before the manager learn their logical place now.
            for (const auto& output : outputs) {
                output->watchLogicalPlace(manager.get());
            }
        }
    }

    void removed(std::uint32_t name) {
        std::erase_if(outputs, [name](const auto& output) { return output->name == name; });
        if (manager && name == managerName) {
            manager.reset();
        }
    }

    static const wl_registry_listener registryListener;

    WaylandOutputs& owner;
    // Each depends on those declared before it.
    std::unique_ptr<wl_display, Destroyer<&wl_display_disconnect>> display;
    std::unique_ptr<wl_registry, Destroyer<&wl_registry_destroy>> registry;
    std::unique_ptr<zxdg_output_manager_v1, Destroyer<&zxdg_output_manager_v1_destroy>> manager;
    std::uint32_t managerName = 0;
    // Listeners hold their output's address, which must stay put.
    std::vector<std::unique_ptr<Output>> outputs;
    std::unique_ptr<QSocketNotifier> reader;
    std::unique_ptr<QSocketNotifier> writer;
};

const wl_registry_listener WaylandOutputs::Connection::registryListener{
    .global =
        [](void* data, wl_registry*, std::uint32_t name, const char* interface, std::uint32_t version) {
            static_cast<Connection*>(data)->announced(name, interface, version);
        },
    .global_remove = [](void* data, wl_registry*,
                        std::uint32_t name) { static_cast<Connection*>(data)->removed(name); },
};

const wl_output_listener WaylandOutputs::Connection::Output::outputListener{
    .geometry =
        [](void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
           const char*, const char*, std::int32_t transform) {
            auto* output = static_cast<Output*>(data);
            output->pending.transform = transform;
            output->commitAlone();
        },
    .mode =
        [](void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
           std::int32_t) {
            // Other modes the output could take may be listed too.
            if ((flags & WL_OUTPUT_MODE_CURRENT) == 0) {
                return;
            }
            auto* output = static_cast<Output*>(data);
            output->pending.mode = QSize(width, height);
            output->commitAlone();
        },
    .done = [](void* data, wl_output*) { static_cast<Output*>(data)->commit(); },
    // Only a whole number, rounded up: the logical size tells a fractional scale exactly.
    .scale = [](void*, wl_output*, std::int32_t) {},
    // From version 4, before the first done; the same name xdg-output tells from its version 2.
    .name = [](void* data, wl_output*,
               const char* name) { static_cast<Output*>(data)->pending.name = QString::fromUtf8(name); },
    .description = [](void*, wl_output*, const char*) {},
};

const zxdg_output_v1_listener WaylandOutputs::Connection::Output::xdgListener{
    .logical_position =
        [](void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
            static_cast<Output*>(data)->pending.logicalPosition = QPoint(x, y);
        },
    .logical_size =
        [](void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
            static_cast<Output*>(data)->pending.logicalSize = QSize(width, height);
        },
    // Before version 3 the logical place has a done of its own; from 3 on wl_output's done covers it.
    .done = [](void* data, zxdg_output_v1*) { static_cast<Output*>(data)->commit(); },
    .name = [](void* data, zxdg_output_v1*,
               const char* name) { static_cast<Output*>(data)->pending.name = QString::fromUtf8(name); },
    .description = [](void*, zxdg_output_v1*, const char*) {},
};

WaylandOutputs::WaylandOutputs(const QString& socketPath, QObject* parent) : QObject(parent) {
    const int fd = connectTo(socketPath);
    if (fd < 0) {
        return;
    }
    connection_ = std::make_unique<Connection>(*this);
    if (!connection_->open(fd)) {
        connection_.reset();
    }
}

WaylandOutputs::~WaylandOutputs() = default;

QString WaylandOutputs::sessionSocket() {
    const QString name = qEnvironmentVariable("WAYLAND_DISPLAY");
    if (name.isEmpty() || name.startsWith(QLatin1Char('/'))) {
        return name;
    }
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (runtime.isEmpty()) {
        return {};
    }
    return runtime + QLatin1Char('/') + name;
}

const std::vector<CompositorOutput>& WaylandOutputs::outputs() const {
    return outputs_;
}

void WaylandOutputs::readPending() {
    if (connection_) {
        connection_->readEvents();
    }
}

} // namespace sorv::platform
