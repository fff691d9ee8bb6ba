#pragma once

#include <QMargins>

class QWidget;

// What Sorv asks of the X11 window manager for its own windows; nothing where Qt does not run on X11.
namespace sorv::X11Window {

// The window is no application's window: task bars, docks and pagers list no entry for it. Asked as the
// window is shown, before it is mapped (its Show event), since window managers drop the state of a
// hidden window.
void keepOutOfTaskLists(QWidget& window);

// Asks the window manager to give the shown window the input focus as a user's choice would. A click that
// reached Sorv only over D-Bus gave Qt no fresh X time, and window managers refuse an activation older
// than the user's last input.
void requestActivation(QWidget& window);

// Tells the window manager which margin of the window is transparent, drawn by the window itself around
// what it shows (_GTK_FRAME_EXTENTS, as windows that draw their own frames and shadows do), so that it keeps
// what shows, not the whole window, clear of a panel's reserved edge. `insets` in device-independent
// pixels; published in the screen's. Nothing before the window exists.
void setFrameExtents(QWidget& window, const QMargins& insets);

} // namespace sorv::X11Window
