/*
 * Keeps one X connection and judges applications by the pings their windows leave unanswered. A
 * tick starts with refresh, which takes in waiting events and rereads the client list if it
 * changed; isUnresponsive then pings a process's windows or finds one overdue, and flush sends
 * what was queued. A ping that comes due between ticks gets a timed look, which reports through
 * the hang callback. windows_ holds the state of each window and windowsOf_ indexes it by process;
 * drain can lose the connection and empty both, so keep no iterator into them across it.
 */
#include "platform/linux/X11Responsiveness.h"

#include <QTimer>

#include <xcb/xcb.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <utility>

namespace sorv::platform {

namespace {

template <typename Reply> using Owned = std::unique_ptr<Reply, decltype(&std::free)>;

template <typename Reply> Owned<Reply> owned(Reply* reply) {
    return Owned<Reply>(reply, &std::free);
}

// The 32-bit values of a property reply of format 32; empty for any other shape.
std::vector<std::uint32_t> values32(xcb_get_property_reply_t* reply, xcb_atom_t type) {
    if (reply == nullptr || reply->format != 32 || reply->type != type) {
        return {};
    }
    const auto* data = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
    const int count = xcb_get_property_value_length(reply) / 4;
    return std::vector<std::uint32_t>(data, data + std::max(count, 0));
}

} // namespace

X11Responsiveness::X11Responsiveness(const std::string& display, std::shared_ptr<const Clock> clock,
                                     Schedule schedule)
    : connection_(nullptr, &xcb_disconnect), clock_(std::move(clock)), schedule_(std::move(schedule)) {
    if (!schedule_) {
        schedule_ = [](std::chrono::milliseconds delay, std::function<void()> work) {
            // A coarse timer may fire up to 5% early, before the ping is due.
            QTimer::singleShot(delay, Qt::PreciseTimer, std::move(work));
        };
    }
    int screenNumber = 0;
    // xcb_connect never returns null: a failed connection is an object too, which tells its error
    // when asked and still has to be disconnected.
    connection_.reset(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber));
    xcb_connection_t* c = connection_.get();
    if (xcb_connection_has_error(c) != 0) {
        disconnect();
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    if (screens.rem <= 0) {
        disconnect();
        return;
    }
    root_ = screens.data->root;

    constexpr std::array<std::string_view, 4> names{"WM_PROTOCOLS", "_NET_WM_PING", "_NET_WM_PID",
                                                    "_NET_CLIENT_LIST"};
    std::array<xcb_intern_atom_cookie_t, names.size()> cookies{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        // All the requests go out before the first reply is awaited, which costs one round trip
        // instead of four. The 0 has the server create a missing atom, so an atom of 0 below means
        // a failed request.
        cookies[i] = xcb_intern_atom(c, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    }
    std::array<std::uint32_t, names.size()> atoms{};
    for (std::size_t i = 0; i < names.size(); ++i) {
        const auto reply = owned(xcb_intern_atom_reply(c, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : 0;
    }
    if (std::find(atoms.begin(), atoms.end(), 0u) != atoms.end()) {
        disconnect();
        return;
    }
    atoms_ = Atoms{atoms[0], atoms[1], atoms[2], atoms[3]};

    // Answers to pings go to the root window for its substructure; the client list's changes are
    // property changes of the root.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;
    // Selected before the client list is first read, so that a change after that read is
    // announced; listChanged_ starts out true to make the first refresh read it.
    xcb_change_window_attributes(c, root_, XCB_CW_EVENT_MASK, &mask);
    xcb_flush(c);
}

X11Responsiveness::~X11Responsiveness() = default;

bool X11Responsiveness::isConnected() const {
    return connection_ != nullptr;
}

// Also the state a failed construction leaves: with connection_ null and the maps empty, refresh
// and flush do nothing and no process is reported. Nothing here connects again.
void X11Responsiveness::disconnect() {
    unsent_ = false;
    connection_.reset();
    windows_.clear();
    windowsOf_.clear();
}

void X11Responsiveness::refresh() {
    if (!connection_) {
        return;
    }
    ++round_;
    drain();
    if (connection_ && listChanged_) {
        readClientList();
    }
}

void X11Responsiveness::drain() {
    xcb_connection_t* c = connection_.get();
    while (xcb_generic_event_t* event = xcb_poll_for_event(c)) {
        const auto held = owned(event);
        // The top bit marks an event made by SendEvent, as ping answers are; without the mask they
        // would match no case.
        switch (event->response_type & 0x7f) {
        case XCB_CLIENT_MESSAGE: {
            const auto* message = reinterpret_cast<const xcb_client_message_event_t*>(event);
            if (message->format != 32 || message->type != atoms_.protocols ||
                message->data.data32[0] != atoms_.ping) {
                break;
            }
            // The window manager's own pings are answered here too: only our stamp counts.
            const auto window = windows_.find(message->data.data32[2]);
            if (window != windows_.end() && window->second.pingSent &&
                window->second.stamp == message->data.data32[1]) {
                window->second.pingSent.reset();
            }
            break;
        }
        case XCB_PROPERTY_NOTIFY: {
            const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
            if (change->window == root_ && change->atom == atoms_.clientList) {
                listChanged_ = true;
            }
            break;
        }
        default:
            break;
        }
    }
    if (xcb_connection_has_error(c) != 0) {
        disconnect();
    }
}

void X11Responsiveness::readClientList() {
    xcb_connection_t* c = connection_.get();
    // Cleared before the request, so that a change announced while the replies are read sets it
    // again at the next drain.
    listChanged_ = false;
    const auto list = owned(xcb_get_property_reply(
        c, xcb_get_property(c, 0, root_, atoms_.clientList, XCB_ATOM_WINDOW, 0, 1u << 16), nullptr));
    const std::vector<WindowId> listed = values32(list.get(), XCB_ATOM_WINDOW);

    // The facts of every new window are asked for at once, and their answers read after.
    struct Asked {
        WindowId id;
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t protocols;
    };
    std::vector<Asked> asked;
    for (const WindowId id : listed) {
        if (!windows_.contains(id)) {
            asked.push_back({id, xcb_get_property(c, 0, id, atoms_.pid, XCB_ATOM_CARDINAL, 0, 1),
                             xcb_get_property(c, 0, id, atoms_.protocols, XCB_ATOM_ATOM, 0, 64)});
        }
    }
    std::unordered_map<WindowId, Window> kept;
    for (const WindowId id : listed) {
        // The node moves over whole, with its ping, stamp and round, so a running wait survives a
        // change of the list. Windows no longer listed stay behind and go with the old map.
        if (auto known = windows_.find(id); known != windows_.end()) {
            kept.insert(windows_.extract(known));
        }
    }
    for (const Asked& a : asked) {
        // A window destroyed meanwhile gives null replies, hence pid 0 and no pings, which keeps
        // it out of windowsOf_.
        const auto pid = owned(xcb_get_property_reply(c, a.pid, nullptr));
        const auto protocols = owned(xcb_get_property_reply(c, a.protocols, nullptr));
        const auto pids = values32(pid.get(), XCB_ATOM_CARDINAL);
        const auto names = values32(protocols.get(), XCB_ATOM_ATOM);
        Window window;
        window.pid = pids.empty() ? 0 : static_cast<pid_t>(pids.front());
        window.answersPings = std::find(names.begin(), names.end(), atoms_.ping) != names.end();
        kept.emplace(a.id, window);
    }
    windows_ = std::move(kept);
    // Rebuilt together with windows_: an id here must be a key there, since windows_.at throws
    // otherwise.
    windowsOf_.clear();
    for (const auto& [id, window] : windows_) {
        if (window.answersPings && window.pid > 0) {
            windowsOf_[window.pid].push_back(id);
        }
    }
    if (xcb_connection_has_error(c) != 0) {
        disconnect();
    }
}

std::vector<pid_t> X11Responsiveness::windowOwners() const {
    std::vector<pid_t> owners;
    owners.reserve(windowsOf_.size());
    for (const auto& [pid, windows] : windowsOf_) {
        owners.push_back(pid);
    }
    return owners;
}

bool X11Responsiveness::isOverdue(const Window& window, MonoTime now) const {
    // A ping sent at 10 s is not yet overdue at 14.999 s, but is at 15 s.
    return window.pingSent && now - *window.pingSent >= answerTime;
}

void X11Responsiveness::ping(WindowId id, Window& window, MonoTime now) {
    // A stamp of our own, never 0 (CurrentTime), tells our answers from those the window manager asked for.
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch());
    std::uint32_t stamp = static_cast<std::uint32_t>(milliseconds.count());
    stamp = stamp == 0 ? 1 : stamp;

    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atoms_.protocols;
    event.data.data32[0] = atoms_.ping;
    event.data.data32[1] = stamp;
    event.data.data32[2] = id;
    // With an empty event mask the server delivers to the client that created the window. The
    // message may wait in xcb's buffer until flush, while its 5 s already run.
    xcb_send_event(connection_.get(), 0, id, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    window.pingSent = now;
    window.stamp = stamp;
    window.pingRound = round_;
    unsent_ = true;
}

void X11Responsiveness::flush() {
    // One write for a tick's pings, rather than one for each application's.
    if (connection_ && unsent_) {
        unsent_ = false;
        xcb_flush(connection_.get());
    }
}

// A window has at most one ping out: one call sends it and later calls judge it, so a window is
// not found overdue on the call that pings it. One overdue window is enough to condemn the
// process.
bool X11Responsiveness::isUnresponsive(pid_t pid) {
    if (!connection_) {
        return false;
    }
    const auto owned = windowsOf_.find(pid);
    if (owned == windowsOf_.end()) {
        return false;
    }
    const MonoTime now = clock_->monotonicNow();
    bool overdue = false;
    for (const WindowId id : owned->second) {
        Window& window = windows_.at(id);
        if (!window.pingSent) {
            ping(id, window, now);
        } else if (isOverdue(window, now)) {
            overdue = true;
        } else if (window.pingRound < round_) {
            // Ticks come a little early as often as late: a ping of the last tick comes due just after this.
            lookAgainAt(*window.pingSent + answerTime);
        }
    }
    if (!overdue) {
        return false;
    }
    // The answer may be waiting unread.
    drain();
    // Looked up again, as drain may have disconnected and left the iterator above dangling.
    const auto windows = windowsOf_.find(pid);
    return windows != windowsOf_.end() &&
           std::any_of(windows->second.begin(), windows->second.end(),
                       [&](WindowId id) { return isOverdue(windows_.at(id), now); });
}

// One look covers the pings due by then. A ping sent at 10.00 s and met again at 14.98 s asks for
// 15.00 s; with a look at 15.01 s pending that is dropped, while 15.02 s would be scheduled
// besides.
void X11Responsiveness::lookAgainAt(MonoTime due) {
    if (lateLookDue_ && *lateLookDue_ >= due) {
        return;
    }
    lateLookDue_ = due;
    // Rounded up so that the look does not come before the ping is due: 19.2 ms becomes 20 ms. A
    // time already past gives 0.
    const auto delay = std::max(std::chrono::ceil<std::chrono::milliseconds>(due - clock_->monotonicNow()),
                                std::chrono::milliseconds(0));
    // The timer may outlive this object. alive_ goes with it, so a late call finds the weak
    // pointer expired and does not touch `this`.
    schedule_(delay, [this, due, alive = std::weak_ptr<int>(alive_)] {
        if (alive.lock()) {
            if (lateLookDue_ == due) {
                lateLookDue_.reset();
            }
            lateLook();
        }
    });
}

void X11Responsiveness::lateLook() {
    if (!connection_) {
        return;
    }
    // Answers already received count before a hang is reported; if the connection is lost here,
    // the index is empty and nothing is overdue.
    drain();
    const MonoTime now = clock_->monotonicNow();
    const bool anyOverdue = std::any_of(windowsOf_.begin(), windowsOf_.end(), [&](const auto& entry) {
        return std::any_of(entry.second.begin(), entry.second.end(),
                           [&](WindowId id) { return isOverdue(windows_.at(id), now); });
    });
    if (anyOverdue && onHang_) {
        onHang_();
    }
}

void X11Responsiveness::setOnHang(std::function<void()> callback) {
    onHang_ = std::move(callback);
}

} // namespace sorv::platform
