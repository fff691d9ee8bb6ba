#pragma once

#include "panel/DesktopClickCatcher.h"
#include "panel/PanelGeometry.h"
#include "panel/PanelViews.h"
#include "panel/PopoverState.h"
#include "platform/UserDefaults.h"
#include "support/AnalyticsProperties.h"
#include "support/Observable.h"

#include <QObject>
#include <QPoint>
#include <QRect>
#include <QRectF>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class QWidget;

namespace sorv {

class KeyablePanel;
class PopoverCanvas;
class ProcessMonitor;

// Owns the program's one window, the floating panel: builds it at the first opening, hangs it under the
// status icon (attached), lets the user drag it away (detached), keeps its height in step with the card
// (the card and its margin, no more, since compositors shade a window's whole rectangle),
// and closes it on a click on the status icon, Esc, a click elsewhere, Control+W and the detached panel's
// close button. Main thread only.
class PopoverPanelController : public QObject {
    Q_OBJECT
public:
    // The name under which other parts of the program hear of every opening; the signal `didOpen` carries it.
    static constexpr const char* didOpenNotification = "sorv.popover.didOpen";

    struct Environment {
        std::shared_ptr<platform::UserDefaults> defaults;
        // The card's content and the close button; the program installs the panel's own views.
        PanelViews views;
        // Runs `work` on the main thread once `delay` has passed; empty: a timer of the controller.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
        // The desktop's screens, the primary one first; empty: the screens Qt knows.
        std::function<std::vector<PanelGeometry::ScreenArea>()> screens;
        // The pointer's place on the desktop; empty: QCursor::pos.
        std::function<QPoint()> cursorPosition;
        // Whether the panel's search field is being edited, so that Esc is left to it; empty: the test of
        // `views`.
        std::function<bool(const QWidget* panel)> isSearchEditing;
        // In a Wayland session an X client sees no click on the compositor's surfaces (its bars, the
        // desktop, native windows) and reads a stale pointer over them: there the panel losing the input
        // focus to anything not Sorv's is the click elsewhere.
        bool outsideClickByFocus = false;
        // Where the desktop is no window (GNOME Shell), a click on it moves no focus: this window below all
        // others takes it while the attached panel is open. None elsewhere.
        std::unique_ptr<DesktopClickCatcher> desktopClicks;
        // Whether one of Sorv's windows holds the input focus; empty: Qt's focus window.
        std::function<bool()> focusIsSorvs;
        // Reports a user-interface action; empty: Analytics::ui.
        std::function<void(const std::string& element, const AnalyticsProperties& properties)> reportUi;
    };

    explicit PopoverPanelController(Environment environment);
    ~PopoverPanelController() override;
    PopoverPanelController(const PopoverPanelController&) = delete;
    PopoverPanelController& operator=(const PopoverPanelController&) = delete;

    // Where the status icon is on the desktop; an empty rectangle when the icon is gone or its tray does not
    // tell. The panel hangs under it, and a click on it is no click elsewhere.
    void setStatusButton(std::function<QRect()> frame);

    bool isOpen() const { return isOpen_; }
    // Built at the first opening, then kept; null before.
    KeyablePanel* panel() const { return panel_.get(); }
    PopoverState& state() { return state_; }
    // The card's last measured height.
    double contentHeight() const { return contentHeight_; }
    // The pointer is over the card of the open panel.
    bool cursorIsOverContent() const;
    // The attached panel opened above the icon (a tray at the bottom): its resizes keep its bottom edge.
    bool isAboveIcon() const { return cardAbove_; }
    // Where a tip pointing into the panel may go, and whether it opens above what it points at.
    PanelGeometry::TipRoom tipRoom() const;

    // Shows the panel attached under the status icon; `monitor` is used only to build the panel.
    void open(ProcessMonitor& monitor);
    void close();

    // The canvas's report of a new measured height of the card.
    void contentHeightChanged(double height);

signals:
    void didOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void makePanel(ProcessMonitor& monitor);
    void anchorUnderIcon();
    void fitWindowToContent(bool deferShrink);
    void resizeAttachedCanvas();
    int attachedWindowHeight() const;
    void setPanelHeight(int height);
    void setCardAbove(bool above);
    void updateCardGeometry();
    void windowDidMove();
    void windowWillClose();
    void installOutsideClickMonitor();
    void removeOutsideClickMonitor();
    void installEscMonitor();
    void removeEscMonitor();
    void decideOutsideClick();
    QRectF cardRect() const;
    QPoint cursorPosition() const;

    Environment env_;
    std::function<QRect()> statusButton_;
    PopoverState state_;
    std::unique_ptr<KeyablePanel> panel_;
    PopoverCanvas* canvas_ = nullptr; // the panel's
    bool cardAbove_ = false;
    // The user took the drag strip since the panel opened; only then is a move the user's. A window
    // manager places a new window where it likes, and that is no drag.
    bool userMoving_ = false;
    bool isRepositioning_ = false;
    Subscription heightCancellable_;
    Subscription resizingCancellable_;
    bool outsideClickMonitor_ = false;
    bool isOpen_ = false;
    // Where the controller last put the panel: the window system's late word about it is no user move.
    QPoint placedAt_;
    // Alive while a deferred shrink is pending; dropping it cancels the shrink.
    std::shared_ptr<int> shrinkWork_;
    double contentHeight_ = 0;
};

} // namespace sorv
