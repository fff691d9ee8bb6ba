/*
 * Starts a private dbus-daemon and answers StartTransientUnit on it from a thread of its own,
 * queueing each unit for waitForUnit() to hand to the test. The constructor points the session bus
 * variable at the daemon and returns once the thread has reported whether it could serve. One
 * mutex guards the two flags and the queue, and one condition variable announces changes to
 * either. Teardown order matters: the loop is stopped and the thread joined before the environment
 * is put back and the daemon ended.
 */
#include "common/FakeServiceManager.h"

#include <gio/gio.h>

#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <thread>

namespace sorv::test {
namespace {

// GDBus checks incoming arguments against this signature before onCall() runs, which is why that
// can unpack them without testing their types.
constexpr const char* introspection = R"xml(<node>
  <interface name="org.freedesktop.systemd1.Manager">
    <method name="StartTransientUnit">
      <arg type="s" name="name" direction="in"/>
      <arg type="s" name="mode" direction="in"/>
      <arg type="a(sv)" name="properties" direction="in"/>
      <arg type="a(sa(sv))" name="aux" direction="in"/>
      <arg type="o" name="job" direction="out"/>
    </method>
  </interface>
</node>)xml";

} // namespace

// The service thread holds a plain pointer to this, so the thread must be joined before it is
// destroyed.
struct FakeServiceManager::State {
    GSubprocess* daemon = nullptr;
    std::string address;
    std::optional<std::string> previousAddress;
    std::thread thread;
    GMainContext* context = nullptr;
    GMainLoop* loop = nullptr;

    std::mutex mutex;
    std::condition_variable changed;
    bool ready = false;
    bool serving = false;
    std::deque<TransientUnit> units;

    static void onCall(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                       GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
        auto* state = static_cast<State*>(data);
        if (g_strcmp0(method, "StartTransientUnit") != 0) {
            g_dbus_method_invocation_return_dbus_error(invocation, "org.freedesktop.DBus.Error.UnknownMethod",
                                                       "unknown");
            return;
        }
        // "&s" lends strings that belong to `parameters`, so they are copied into the unit and not
        // freed; the two iterators are owned here and freed below.
        const gchar* name = nullptr;
        const gchar* mode = nullptr;
        GVariantIter* properties = nullptr;
        GVariantIter* auxiliary = nullptr;
        g_variant_get(parameters, "(&s&sa(sv)a(sa(sv)))", &name, &mode, &properties, &auxiliary);
        TransientUnit unit{name, {}};
        const gchar* key = nullptr;
        GVariant* value = nullptr;
        // g_variant_iter_loop() releases the previous value on each round, so nothing is released
        // in the body, and leaving the loop early would leak the current one.
        while (g_variant_iter_loop(properties, "(&sv)", &key, &value)) {
            if (g_strcmp0(key, "PIDs") == 0 && g_variant_is_of_type(value, G_VARIANT_TYPE("au"))) {
                gsize count = 0;
                // Points into `value`, which lasts only for this round, hence the copy. An array
                // of 41 and 42 gives count 2 and pids {41, 42}.
                const auto* pids =
                    static_cast<const guint32*>(g_variant_get_fixed_array(value, &count, sizeof(guint32)));
                unit.pids.assign(pids, pids + count);
            }
        }
        g_variant_iter_free(properties);
        g_variant_iter_free(auxiliary);
        {
            // Queued before the reply is sent: once the caller has its answer, waitForUnit() finds
            // the unit without waiting.
            const std::lock_guard lock(state->mutex);
            state->units.push_back(std::move(unit));
        }
        state->changed.notify_all();
        g_dbus_method_invocation_return_value(invocation,
                                              g_variant_new("(o)", "/org/freedesktop/systemd1/job/1"));
    }

    void serve() {
        // GDBus delivers an object's calls to the context that was the thread's default when the
        // object was registered. Pushed any later, `loop` would never see them.
        g_main_context_push_thread_default(context);
        GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
            address.c_str(),
            static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                              G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
            nullptr, nullptr, nullptr);
        GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(introspection, nullptr);
        bool registered = false;
        if (connection != nullptr && node != nullptr) {
            static const GDBusInterfaceVTable vtable = {onCall, nullptr, nullptr, {}};
            registered =
                g_dbus_connection_register_object(connection, "/org/freedesktop/systemd1",
                                                  node->interfaces[0], &vtable, this, nullptr, nullptr) != 0;
            // Asked for only after the object is registered, so a client that sees the name can
            // call it. A failed call leaves the result at 0, which counts as not serving.
            GVariant* reply = g_dbus_connection_call_sync(
                connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                "RequestName", g_variant_new("(su)", "org.freedesktop.systemd1", 4u), G_VARIANT_TYPE("(u)"),
                G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
            guint32 result = 0;
            if (reply != nullptr) {
                g_variant_get(reply, "(u)", &result);
                g_variant_unref(reply);
            }
            registered = registered && result == 1;
        }
        {
            const std::lock_guard lock(mutex);
            // Set on failure too, or the constructor would wait forever; `serving` carries the
            // outcome.
            ready = true;
            serving = registered;
        }
        changed.notify_all();
        if (registered) {
            g_main_loop_run(loop);
        }
        if (node != nullptr) {
            g_dbus_node_info_unref(node);
        }
        if (connection != nullptr) {
            g_dbus_connection_close_sync(connection, nullptr, nullptr);
            g_object_unref(connection);
        }
        g_main_context_pop_thread_default(context);
    }
};

FakeServiceManager::FakeServiceManager() : state_(std::make_unique<State>()) {
    state_->daemon = g_subprocess_new(G_SUBPROCESS_FLAGS_STDOUT_PIPE, nullptr, "dbus-daemon", "--session",
                                      "--nofork", "--print-address", nullptr);
    if (state_->daemon == nullptr) {
        return;
    }
    GDataInputStream* out = g_data_input_stream_new(g_subprocess_get_stdout_pipe(state_->daemon));
    // Blocks until the daemon prints its address. If it ends without printing one, the address
    // stays empty and the constructor gives up below, with no thread started and the environment
    // untouched.
    if (char* line = g_data_input_stream_read_line(out, nullptr, nullptr, nullptr); line != nullptr) {
        state_->address = line;
        g_free(line);
    }
    g_object_unref(out);
    if (state_->address.empty()) {
        return;
    }
    if (const char* previous = std::getenv("DBUS_SESSION_BUS_ADDRESS")) {
        state_->previousAddress = previous;
    }
    setenv("DBUS_SESSION_BUS_ADDRESS", state_->address.c_str(), 1);
    // A context of its own lets the service answer while the test's thread is blocked, for example
    // in waitForUnit().
    state_->context = g_main_context_new();
    state_->loop = g_main_loop_new(state_->context, FALSE);
    state_->thread = std::thread([state = state_.get()] { state->serve(); });
    std::unique_lock lock(state_->mutex);
    // The predicate covers a thread that became ready before this wait began.
    state_->changed.wait(lock, [this] { return state_->ready; });
}

FakeServiceManager::~FakeServiceManager() {
    if (state_->thread.joinable()) {
        // Quitting is queued on the context, not done directly: a quit that came before
        // g_main_loop_run() would be lost, and the join would hang.
        g_main_context_invoke(
            state_->context,
            [](gpointer loop) {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            state_->loop);
        state_->thread.join();
    }
    if (!state_->address.empty()) {
        // The process's shared bus connection would end the process when the bus goes away.
        if (GDBusConnection* shared = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
            g_dbus_connection_set_exit_on_close(shared, FALSE);
            g_object_unref(shared);
        }
        if (state_->previousAddress) {
            setenv("DBUS_SESSION_BUS_ADDRESS", state_->previousAddress->c_str(), 1);
        } else {
            unsetenv("DBUS_SESSION_BUS_ADDRESS");
        }
    }
    if (state_->loop != nullptr) {
        g_main_loop_unref(state_->loop);
        g_main_context_unref(state_->context);
    }
    if (state_->daemon != nullptr) {
        g_subprocess_force_exit(state_->daemon);
        // Waiting after the kill makes sure the daemon has ended when the destructor returns.
        g_subprocess_wait(state_->daemon, nullptr, nullptr);
        g_object_unref(state_->daemon);
    }
}

bool FakeServiceManager::isRunning() const {
    const std::lock_guard lock(state_->mutex);
    return state_->serving;
}

std::optional<FakeServiceManager::TransientUnit>
FakeServiceManager::waitForUnit(std::chrono::milliseconds timeout) {
    std::unique_lock lock(state_->mutex);
    // Units that came earlier satisfy this at once. They are handed out oldest first, each a
    // single time.
    if (!state_->changed.wait_for(lock, timeout, [this] { return !state_->units.empty(); })) {
        return std::nullopt;
    }
    TransientUnit unit = std::move(state_->units.front());
    state_->units.pop_front();
    return unit;
}

} // namespace sorv::test
