/*
 * Opens an xcb connection once, in the constructor, and keeps a screen from its setup data;
 * failure throws nothing and shows through isUsable().
 */
#include "panel/XConnection.h"

#include <cstdint>
#include <cstdlib>

namespace sorv {

XConnection::XConnection(const std::string& display)
    : connection_(xcb_connect(display.empty() ? nullptr : display.c_str(), &screenNumber_)) {
    if (xcb_connection_has_error(connection_) != 0) {
        return;
    }
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
    for (int i = 0; i < screenNumber_ && screens.rem > 0; ++i) {
        xcb_screen_next(&screens);
    }
    // With no screen left, data would point past the list, so screen_ stays null.
    if (screens.rem > 0) {
        screen_ = screens.data;
    }
}

XConnection::~XConnection() {
    // xcb hands out an error object even when it cannot connect; it is freed the same way.
    xcb_disconnect(connection_);
}

bool XConnection::isUsable() const {
    // Asked anew each time, since a connection can break later while screen_ stays set.
    return screen_ != nullptr && xcb_connection_has_error(connection_) == 0;
}

xcb_atom_t XConnection::atom(const std::string& name) const {
    // Waits for the reply at once, so each call costs a round trip.
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
        nullptr);
    const xcb_atom_t found = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    // The caller owns xcb's reply; free() accepts null.
    std::free(reply);
    return found;
}

} // namespace sorv
