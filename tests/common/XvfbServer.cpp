/*
 * Starts Xvfb as a child process, learns its display number through a pipe and keeps one xcb
 * connection to it until destruction. The constructor sets display_ as its last step, so
 * isRunning() stays false after a failure at any earlier step, and failure_ then holds the reason.
 * The other methods check isRunning() before they touch the connection.
 */
#include "common/XvfbServer.h"

#include <xcb/xcb.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace sorv::test {

namespace {
constexpr int displayDescriptor = 3;
} // namespace

XvfbServer::XvfbServer() {
    int fds[2];
    // Close-on-exec keeps these two descriptors out of the server, which gets the copy made below.
    if (::pipe2(fds, O_CLOEXEC) != 0) {
        failure_ = "no pipe for Xvfb";
        return;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    // dup2 clears close-on-exec on the copy, which the server writes its display number to.
    posix_spawn_file_actions_adddup2(&actions, fds[1], displayDescriptor);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    // The child would inherit the caller's blocked signals. With SIGTERM blocked it would not end,
    // and the destructor would wait for it without end.
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    const std::string fd = std::to_string(displayDescriptor);
    const char* argv[] = {"Xvfb",       "-displayfd", fd.c_str(), "-screen", "0",
                          "640x480x24", "-nolisten",  "tcp",      nullptr};
    const int spawned =
        ::posix_spawnp(&pid_, "Xvfb", &actions, &attributes, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    ::close(fds[1]);
    if (spawned != 0) {
        // A failed spawn leaves the pid unspecified; zero keeps the destructor from signalling it.
        pid_ = 0;
        ::close(fds[0]);
        failure_ = "Xvfb could not be started (is the xvfb package installed?)";
        return;
    }
    // The server writes its display number once it accepts clients.
    std::string number;
    pollfd reader{fds[0], POLLIN, 0};
    // The 20 seconds apply to each byte. This process has closed its write end, so a server that
    // exits early gives end of file and the loop ends with what was read, possibly nothing.
    while (::poll(&reader, 1, 20'000) == 1) {
        char c = 0;
        if (::read(fds[0], &c, 1) != 1 || c == '\n') {
            break;
        }
        number += c;
    }
    ::close(fds[0]);
    if (number.empty()) {
        failure_ = "Xvfb did not start";
        return;
    }
    connection_ = xcb_connect((":" + number).c_str(), nullptr);
    // xcb_connect returns an object even when it fails, so the error is asked for separately and
    // the destructor still disconnects it.
    if (xcb_connection_has_error(connection_) != 0) {
        failure_ = "Xvfb started but takes no client";
        return;
    }
    display_ = ":" + number;
}

XvfbServer::~XvfbServer() {
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
    }
    if (pid_ > 0) {
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
    }
}

void XvfbServer::setClientList(const std::vector<std::uint32_t>& windows) {
    if (!isRunning()) {
        return;
    }
    const auto name = std::string_view("_NET_CLIENT_LIST");
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.data()),
        nullptr);
    const xcb_atom_t list = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, root, list, XCB_ATOM_WINDOW, 32,
                        static_cast<std::uint32_t>(windows.size()), windows.data());
    // The server handles one client's requests in order, so this reply proves that the property
    // change before it is done. The focus itself is thrown away.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void XvfbServer::pressButton(std::uint32_t window, std::uint8_t button) {
    if (!isRunning()) {
        return;
    }
    xcb_button_press_event_t press{};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = button;
    press.root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    press.event = window;
    press.child = XCB_NONE;
    press.same_screen = 1;
    xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_BUTTON_PRESS,
                   reinterpret_cast<const char*>(&press));
    xcb_flush(connection_);
}

} // namespace sorv::test
