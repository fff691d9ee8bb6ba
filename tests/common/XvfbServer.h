#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

struct xcb_connection_t;

namespace sorv::test {

// An X server of the test's own (Xvfb), on a display number it picks itself, ended with this object. With no
// window manager on it, the test keeps the root's client list itself.
class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    bool isRunning() const { return !display_.empty(); }
    // ":N"
    const std::string& display() const { return display_; }
    // Why it is not running.
    const std::string& failure() const { return failure_; }

    // Sets the root's _NET_CLIENT_LIST, as a window manager keeps it, and waits until the server has it.
    void setClientList(const std::vector<std::uint32_t>& windows);
    // Sends the window a press of `button` (1 left, 3 right, 4 and 5 the wheel), as a click on it would.
    void pressButton(std::uint32_t window, std::uint8_t button);

private:
    pid_t pid_ = 0;
    std::string display_;
    std::string failure_;
    xcb_connection_t* connection_ = nullptr;
};

} // namespace sorv::test
