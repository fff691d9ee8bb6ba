/*
 * Turns a region in Qt's logical coordinates into device-pixel rectangles and sets them as the
 * window's input shape, through Qt's own xcb connection. The visible outline is a separate shape
 * and stays as it was.
 */
#include "panel/InputShape.h"

#include <QGuiApplication>
#include <QWidget>

#include <xcb/shape.h>
#include <xcb/xcb.h>

#include <cmath>
#include <cstdint>
#include <vector>

namespace sorv::InputShape {

void set(QWidget& window, const QRegion& region) {
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (QGuiApplication::platformName() != "xcb" || x11 == nullptr || x11->connection() == nullptr) {
        return;
    }
    xcb_connection_t* connection = x11->connection();
    // The window system counts device pixels.
    const double ratio = window.devicePixelRatioF();
    std::vector<xcb_rectangle_t> rectangles;
    // Edges round outwards so that a partly covered device pixel still takes the pointer. At a
    // ratio of 1.5, x = 3 and width 5 span 4.5 to 12, which becomes x = 4 and width 8.
    for (const QRect& r : region) {
        const auto x = static_cast<std::int16_t>(std::floor(r.x() * ratio));
        const auto y = static_cast<std::int16_t>(std::floor(r.y() * ratio));
        const auto right = static_cast<std::int32_t>(std::ceil((r.x() + r.width()) * ratio));
        const auto bottom = static_cast<std::int32_t>(std::ceil((r.y() + r.height()) * ratio));
        rectangles.push_back(
            {x, y, static_cast<std::uint16_t>(right - x), static_cast<std::uint16_t>(bottom - y)});
    }
    // SET replaces the earlier input shape. An empty region sends no rectangles, and the window
    // then takes no pointer input at all.
    xcb_shape_rectangles(connection, XCB_SHAPE_SO_SET, XCB_SHAPE_SK_INPUT, XCB_CLIP_ORDERING_UNSORTED,
                         static_cast<xcb_window_t>(window.winId()), 0, 0,
                         static_cast<std::uint32_t>(rectangles.size()), rectangles.data());
    xcb_flush(connection);
}

} // namespace sorv::InputShape
