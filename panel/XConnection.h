#pragma once

#include <xcb/xcb.h>

#include <string>

namespace sorv {

// A connection of Sorv's own to an X server, beside Qt's, so that what it asks and the events it selects
// leave Qt's event handling as it is; closed with this object. Unusable where the server cannot be reached.
class XConnection {
public:
    // `display` as in $DISPLAY; empty: $DISPLAY itself.
    explicit XConnection(const std::string& display);
    ~XConnection();
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    bool isUsable() const;
    xcb_connection_t* get() const { return connection_; }
    // The screen the display names; null where it cannot be reached.
    const xcb_screen_t* screen() const { return screen_; }
    int screenNumber() const { return screenNumber_; }
    // The atom of `name`, interned where it is new; none where the server does not answer.
    xcb_atom_t atom(const std::string& name) const;

private:
    xcb_connection_t* connection_ = nullptr;
    const xcb_screen_t* screen_ = nullptr;
    int screenNumber_ = 0;
};

} // namespace sorv
