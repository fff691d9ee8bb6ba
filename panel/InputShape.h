#pragma once

#include <QRegion>

class QWidget;

// Where a window takes the pointer: only inside `region` (the window's coordinates), while it still shows
// all its shape, so that a margin that only holds a shadow lets clicks through to what lies behind.
// Does nothing outside X11.
namespace sorv::InputShape {

void set(QWidget& window, const QRegion& region);

} // namespace sorv::InputShape
