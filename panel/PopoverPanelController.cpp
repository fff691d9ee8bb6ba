#include "panel/PopoverPanelController.h"

#include "analytics/Analytics.h"
#include "panel/KeyablePanel.h"
#include "panel/PanelCursor.h"
#include "panel/PopoverCanvas.h"
#include "panel/WindowDragArea.h"
#include "panel/X11Window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QTimer>

#include <cmath>
#include <utility>

namespace sorv {
namespace {

using namespace std::chrono_literals;

constexpr auto shrinkDelay = 550ms;

// Marks the controller's own moves and resizes, so that the moves they cause are not taken for the user's.
class Repositioning {
public:
    explicit Repositioning(bool& flag) : flag_(flag), previous_(std::exchange(flag, true)) {}
    ~Repositioning() { flag_ = previous_; }
    Repositioning(const Repositioning&) = delete;
    Repositioning& operator=(const Repositioning&) = delete;

private:
    bool& flag_;
    bool previous_;
};

} // namespace

PopoverPanelController::PopoverPanelController(Environment environment)
    : env_(std::move(environment)), state_(env_.defaults) {
    if (env_.desktopClicks) {
        connect(env_.desktopClicks.get(), &DesktopClickCatcher::clicked, this, [this] {
            if (panel_ && isOpen_ && outsideClickMonitor_) {
                close();
            }
        });
    }
    if (!env_.schedule) {
        env_.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    if (!env_.screens) {
        env_.screens = PanelGeometry::desktopScreens;
    }
    if (!env_.cursorPosition) {
        env_.cursorPosition = [] { return QCursor::pos(); };
    }
    if (!env_.isSearchEditing) {
        env_.isSearchEditing =
            env_.views.isSearchEditing ? env_.views.isSearchEditing : [](const QWidget*) { return false; };
    }
    if (!env_.focusIsSorvs) {
        env_.focusIsSorvs = [] { return QGuiApplication::focusWindow() != nullptr; };
    }
    if (!env_.reportUi) {
        env_.reportUi = [](const std::string& element, const AnalyticsProperties& properties) {
            Analytics::ui(element, properties);
        };
    }
}

PopoverPanelController::~PopoverPanelController() {
    if (panel_) {
        // The window's last events (hiding, losing focus) reach nobody.
        panel_->removeEventFilter(this);
        panel_->setKeyMonitor({});
    }
}

void PopoverPanelController::setStatusButton(std::function<QRect()> frame) {
    statusButton_ = std::move(frame);
}

bool PopoverPanelController::cursorIsOverContent() const {
    return isOpen_ && panel_ && cardRect().contains(cursorPosition());
}

void PopoverPanelController::open(ProcessMonitor& monitor) {
    if (!panel_) {
        makePanel(monitor);
    }
    // Linux has no front-most application to remember here and give the focus back to at closing.
    isOpen_ = true;
    userMoving_ = false;
    PanelCursor::reset();
    state_.isDetached = false;
    state_.registerOpen();
    setPanelHeight(attachedWindowHeight());
    anchorUnderIcon();
    {
        // A window moved while hidden reports the move when it is shown.
        const Repositioning repositioning(isRepositioning_);
        panel_->show();
        panel_->raise();
        panel_->activateWindow();
        X11Window::requestActivation(*panel_);
    }
    removeOutsideClickMonitor();
    installOutsideClickMonitor();
    installEscMonitor();
    emit didOpen();
}

void PopoverPanelController::close() {
    if (panel_) {
        panel_->hide();
    }
    isOpen_ = false;
    userMoving_ = false;
    PanelCursor::reset();
    state_.advanceCloseGeneration();
    state_.dismissSearch();
    state_.isDetached = false;
    removeOutsideClickMonitor();
    removeEscMonitor();
}

void PopoverPanelController::contentHeightChanged(double height) {
    contentHeight_ = height;
    updateCardGeometry();
    if (state_.isDetached()) {
        // What the hand sets is no passing change of the content.
        fitWindowToContent(!state_.isResizing());
    } else {
        resizeAttachedCanvas();
    }
}

void PopoverPanelController::updateCardGeometry() {
    if (panel_) {
        panel_->setCardGeometry(
            PanelGeometry::cardRect(QRect(QPoint(0, 0), panel_->size()), contentHeight_, cardAbove_)
                .toAlignedRect());
    }
}

void PopoverPanelController::setCardAbove(bool above) {
    cardAbove_ = above;
    if (canvas_) {
        canvas_->setCardAbove(above);
    }
    updateCardGeometry();
}

void PopoverPanelController::makePanel(ProcessMonitor& monitor) {
    panel_ = std::make_unique<KeyablePanel>();
    canvas_ = new PopoverCanvas(
        monitor, state_, env_.views,
        [self = QPointer(this)](double height) {
            if (self) {
                self->contentHeightChanged(height);
            }
        },
        panel_.get());
    panel_->setContent(canvas_);
    connect(canvas_->dragArea(), &WindowDragArea::pressed, this, [this] { userMoving_ = isOpen_; });
    state_.onClose = [self = QPointer(this)] {
        if (self) {
            self->close();
        }
    };
    heightCancellable_ =
        state_.userHeight.onAssign([this](const std::optional<double>&) { resizeAttachedCanvas(); });
    // The window follows the card while the edge is dragged too, each new height as it comes.
    resizingCancellable_ = state_.isResizing.onAssign([this](const bool& resizing) {
        if (resizing) {
            return;
        }
        if (state_.isDetached()) {
            fitWindowToContent(false);
        } else {
            resizeAttachedCanvas();
        }
    });
    {
        const Repositioning repositioning(isRepositioning_);
        panel_->resize(PopoverCanvas::panelWidth, attachedWindowHeight());
    }
    panel_->installEventFilter(this);
}

void PopoverPanelController::anchorUnderIcon() {
    const QRect icon = statusButton_ ? statusButton_() : QRect();
    const std::vector<PanelGeometry::ScreenArea> screens = env_.screens();
    const std::optional<QPoint> origin = PanelGeometry::anchorOrigin(icon, screens, panel_->size());
    if (!origin) {
        return;
    }
    setCardAbove(PanelGeometry::opensAbove(icon, screens));
    const Repositioning repositioning(isRepositioning_);
    panel_->move(*origin);
    placedAt_ = *origin;
}

void PopoverPanelController::resizeAttachedCanvas() {
    if (!panel_ || !isOpen_ || state_.isDetached()) {
        return;
    }
    setPanelHeight(attachedWindowHeight());
}

int PopoverPanelController::attachedWindowHeight() const {
    return PanelGeometry::attachedHeight(state_.userHeight(), contentHeight_);
}

void PopoverPanelController::fitWindowToContent(bool deferShrink) {
    if (!panel_ || !state_.isDetached() || contentHeight_ <= 0) {
        return;
    }
    shrinkWork_.reset();
    const double target = PanelGeometry::detachedHeight(contentHeight_);
    // Content often shrinks for a moment while it changes; only a shrink that lasts reaches the window.
    if (deferShrink && panel_->height() - 0.5 > target) {
        shrinkWork_ = std::make_shared<int>(0);
        env_.schedule(shrinkDelay, [this, work = std::weak_ptr(shrinkWork_)] {
            // The controller owns the work: alive means neither cancelled nor left behind by the controller.
            if (work.lock()) {
                fitWindowToContent(false);
            }
        });
        return;
    }
    setPanelHeight(static_cast<int>(std::lround(target)));
}

void PopoverPanelController::setPanelHeight(int height) {
    const Repositioning repositioning(isRepositioning_);
    if (cardAbove_) {
        // Above the icon the bottom edge stays, so the card keeps sitting on the icon.
        const QRect frame = panel_->geometry();
        panel_->setGeometry(frame.x(), frame.y() + frame.height() - height, PopoverCanvas::panelWidth,
                            height);
        placedAt_ = panel_->pos();
    } else {
        // Qt keeps the top-left corner, so the top edge stays where it was.
        panel_->resize(PopoverCanvas::panelWidth, height);
    }
    updateCardGeometry();
}

void PopoverPanelController::windowDidMove() {
    if (isRepositioning_ || !isOpen_ || state_.isDetached() || !userMoving_ || panel_->pos() == placedAt_) {
        return;
    }
    env_.reportUi("popover_detach", {});
    state_.isDetached = true;
    removeOutsideClickMonitor();
    removeEscMonitor();
    // Fitted while still above the icon, the card stays where the user dropped it; from now on the panel
    // keeps its top edge like any detached one.
    fitWindowToContent(false);
    setCardAbove(false);
}

void PopoverPanelController::windowWillClose() {
    if (isOpen_) {
        close();
    }
}

void PopoverPanelController::installOutsideClickMonitor() {
    outsideClickMonitor_ = true;
    if (env_.desktopClicks) {
        env_.desktopClicks->cover();
    }
}

void PopoverPanelController::removeOutsideClickMonitor() {
    outsideClickMonitor_ = false;
    if (env_.desktopClicks) {
        env_.desktopClicks->uncover();
    }
}

void PopoverPanelController::installEscMonitor() {
    if (!panel_ || panel_->hasKeyMonitor()) {
        return;
    }
    panel_->setKeyMonitor([this](const QKeyEvent& key) {
        if (key.key() != Qt::Key_Escape || !isOpen_) {
            return false;
        }
        if (env_.isSearchEditing(panel_.get())) {
            return false;
        }
        close();
        return true;
    });
}

void PopoverPanelController::removeEscMonitor() {
    if (panel_) {
        panel_->setKeyMonitor({});
    }
}

void PopoverPanelController::decideOutsideClick() {
    // A decision queued before the panel was detached (the tip's own window taking the focus during the
    // drag, say) no longer holds once the monitor is gone.
    if (!panel_ || !isOpen_ || !outsideClickMonitor_) {
        return;
    }
    if (env_.outsideClickByFocus) {
        // Where the pointer is says nothing here; the icon's own click has toggled the panel by now.
        if (!env_.focusIsSorvs()) {
            close();
        }
        return;
    }
    const QPoint pointer = cursorPosition();
    if (cardRect().contains(pointer)) {
        return;
    }
    // The status icon's own click toggles the panel by itself.
    if (statusButton_) {
        if (const QRect icon = statusButton_(); !icon.isEmpty() && icon.contains(pointer)) {
            return;
        }
    }
    close();
}

bool PopoverPanelController::eventFilter(QObject* watched, QEvent* event) {
    if (watched == panel_.get()) {
        switch (event->type()) {
        case QEvent::Move:
            windowDidMove();
            break;
        case QEvent::Close:
            windowWillClose();
            break;
        case QEvent::WindowDeactivate:
            // Another window took the focus, most often by a click; where the pointer is a moment later
            // tells whether that click was outside the panel and the status icon.
            if (outsideClickMonitor_) {
                QMetaObject::invokeMethod(
                    this, [this] { decideOutsideClick(); }, Qt::QueuedConnection);
            }
            break;
        default:
            break;
        }
    }
    return QObject::eventFilter(watched, event);
}

PanelGeometry::TipRoom PopoverPanelController::tipRoom() const {
    const QRect icon = statusButton_ ? statusButton_() : QRect();
    return PanelGeometry::tipRoom(icon, env_.screens(), panel_ ? panel_->geometry() : QRect(), cardAbove_);
}

QRectF PopoverPanelController::cardRect() const {
    return PanelGeometry::cardRect(panel_->geometry(), contentHeight_, cardAbove_);
}

QPoint PopoverPanelController::cursorPosition() const {
    return env_.cursorPosition();
}

} // namespace sorv
