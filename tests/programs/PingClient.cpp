// A small X client for the tests of hang detection: one top-level window that takes part in the window
// managers' ping protocol (with --no-ping, one that does not), answering each ping as the toolkits do.
//
//   sorv_ping_client DISPLAY LOG [--no-ping]
//
// Writes "window ID" to LOG once the window is mapped, then "ping STAMP" after answering each ping.
#include <xcb/xcb.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

namespace {

xcb_atom_t atom(xcb_connection_t* c, std::string_view name) {
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        c, xcb_intern_atom(c, 0, static_cast<std::uint16_t>(name.size()), name.data()), nullptr);
    const xcb_atom_t value = reply ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    return value;
}

// Waits until the server has handled every request sent so far.
void roundTrip(xcb_connection_t* c) {
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: sorv_ping_client DISPLAY LOG [--no-ping]\n");
        return 2;
    }
    const bool takesPings = !(argc > 3 && std::string_view(argv[3]) == "--no-ping");
    int screenNumber = 0;
    xcb_connection_t* c = xcb_connect(argv[1], &screenNumber);
    if (xcb_connection_has_error(c) != 0) {
        return 1;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(c));
    for (int i = 0; i < screenNumber; ++i) {
        xcb_screen_next(&screens);
    }
    const xcb_screen_t* screen = screens.data;
    const xcb_atom_t protocols = atom(c, "WM_PROTOCOLS");
    const xcb_atom_t ping = atom(c, "_NET_WM_PING");

    const xcb_window_t window = xcb_generate_id(c);
    const std::uint32_t background = screen->white_pixel;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 40, 40, 240, 120, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_BACK_PIXEL, &background);
    const auto pid = static_cast<std::uint32_t>(::getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1,
                        &pid);
    std::vector<xcb_atom_t> supported{atom(c, "WM_DELETE_WINDOW")};
    if (takesPings) {
        supported.push_back(ping);
    }
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, protocols, XCB_ATOM_ATOM, 32,
                        static_cast<std::uint32_t>(supported.size()), supported.data());
    constexpr std::string_view title = "Ping client";
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                        static_cast<std::uint32_t>(title.size()), title.data());
    xcb_map_window(c, window);
    roundTrip(c);

    std::FILE* log = std::fopen(argv[2], "a");
    if (log != nullptr) {
        std::fprintf(log, "window %u\n", window);
        std::fflush(log);
    }
    while (xcb_generic_event_t* event = xcb_wait_for_event(c)) {
        if ((event->response_type & 0x7f) == XCB_CLIENT_MESSAGE) {
            auto* message = reinterpret_cast<xcb_client_message_event_t*>(event);
            if (message->type == protocols && message->data.data32[0] == ping) {
                // Sent back to the root window, where whoever pinged listens.
                xcb_client_message_event_t answer = *message;
                answer.response_type = XCB_CLIENT_MESSAGE;
                answer.window = screen->root;
                xcb_send_event(c, 0, screen->root,
                               XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                               reinterpret_cast<const char*>(&answer));
                roundTrip(c);
                if (log != nullptr) {
                    std::fprintf(log, "ping %u\n", message->data.data32[1]);
                    std::fflush(log);
                }
            }
        }
        std::free(event);
    }
    xcb_disconnect(c);
    return 0;
}
