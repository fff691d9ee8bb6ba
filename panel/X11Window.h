#pragma once

#include <QMargins>

class QByteArray;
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

// Asks compositors to draw no shadow of the window's rectangle, since the window draws its own around what
// it shows: _COMPTON_SHADOW 0 on the window and on every window that holds it below the root, as picom
// reads it from the outermost one (the window manager's frame). Asked again each time a window manager
// frames the window anew (wasMapped).
void refuseCompositorShadow(QWidget& window);

// Whether a native event (as QWidget::nativeEvent hands it over) says that the window was just mapped; a
// window manager that frames windows has framed it by then.
bool wasMapped(const QWidget& window, const QByteArray& eventType, const void* message);

} // namespace sorv::X11Window
