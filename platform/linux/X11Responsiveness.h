#pragma once

#include "platform/Responsiveness.h"
#include "support/Clock.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

struct xcb_connection_t;

namespace sorv::platform {

// Asks X11 (and XWayland) clients whether they still handle their events, as window managers do: a
// _NET_WM_PING to each top-level window of the application that takes part in that protocol, answered on
// the root window. A window that leaves a ping unanswered for 5 s or more makes its application hung.
// Without an X server every application responds.
class X11Responsiveness final : public Responsiveness {
public:
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    static constexpr std::chrono::seconds answerTime{5};

    // `display` empty: the one DISPLAY names. `schedule` runs the late look at a ping that comes due
    // between two ticks (a QTimer when none is given).
    X11Responsiveness(const std::string& display, std::shared_ptr<const Clock> clock, Schedule schedule = {});
    ~X11Responsiveness() override;
    X11Responsiveness(const X11Responsiveness&) = delete;
    X11Responsiveness& operator=(const X11Responsiveness&) = delete;

    bool isConnected() const;

    void refresh() override;
    std::vector<pid_t> windowOwners() const override;
    bool isUnresponsive(pid_t pid) override;
    void flush() override;
    void setOnHang(std::function<void()> callback) override;

private:
    using WindowId = std::uint32_t;
    struct Window {
        pid_t pid = 0;
        bool answersPings = false;
        std::optional<MonoTime> pingSent; // the ping still unanswered
        std::uint32_t stamp = 0;
        std::uint64_t pingRound = 0;
    };
    struct Atoms {
        std::uint32_t protocols = 0;
        std::uint32_t ping = 0;
        std::uint32_t pid = 0;
        std::uint32_t clientList = 0;
    };

    void disconnect();
    void drain();
    void readClientList();
    void ping(WindowId id, Window& window, MonoTime now);
    bool isOverdue(const Window& window, MonoTime now) const;
    void lookAgainAt(MonoTime due);
    void lateLook();

    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection_;
    std::shared_ptr<const Clock> clock_;
    Schedule schedule_;
    std::function<void()> onHang_;
    WindowId root_ = 0;
    Atoms atoms_;
    // Facts of a window are read once, when it joins the client list, and kept while it stays there.
    std::unordered_map<WindowId, Window> windows_;
    std::map<pid_t, std::vector<WindowId>> windowsOf_;
    bool listChanged_ = true;
    std::uint64_t round_ = 0;
    bool unsent_ = false;
    std::optional<MonoTime> lateLookDue_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

} // namespace sorv::platform
