#pragma once

#include "ui/band/CoachMarkBubble.h"
#include "ui/band/CoachMarkPlacement.h"

#include <QObject>
#include <QPointer>
#include <QRect>

#include <functional>
#include <vector>

class QWidget;

namespace sorv {

// A tip that hangs under a marked widget in a window of its own (`CoachMarkBubble`), its arrow pointing
// up at the widget's centre, or over it, arrow down, where the room it is given says so; it stays inside
// that room. It lies above the marked widget's window and may reach past its edges; it
// follows the widget when it or its window moves or resizes, and leaves the screen when the widget or its
// window hides, or when the coach mark goes (it is a child of the marked widget). Where a Wayland compositor
// places every window itself, it never shows.
//
// Each change is decided one turn of the event loop later, from the widget as it is then: shown while
// presented and the widget is visible in a window, hidden otherwise. Every show builds the tip's content
// anew with `tip` and measures and places the bubble afresh; the bubble window itself is made at the first
// show and reused.
class CoachMark : public QObject {
    Q_OBJECT
public:
    // Builds the tip's content; the bubble takes it over, and its window title as the tip's name for
    // assistive tools. Laid out 220 points wide: a content that wraps should answer `heightForWidth`.
    using TipBuilder = std::function<QWidget*()>;

    CoachMark(QWidget* marked, TipBuilder tip);
    ~CoachMark() override;
    CoachMark(const CoachMark&) = delete;
    CoachMark& operator=(const CoachMark&) = delete;

    // Whether the tip is wanted now.
    void setPresented(bool presented);
    bool isPresented() const { return isPresented_; }

    // Where the bubble may go beside `window`, the marked widget's, and on which side it opens; asked at
    // every show. Empty: below, inside the usable area of the window's screen.
    using RoomOf = std::function<CoachMarkPlacement::Room(const QWidget& window)>;
    void setRoom(RoomOf room);

    // The tip window; null until the first show.
    CoachMarkBubble* bubble() const { return bubble_; }
    bool isShown() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchChain();
    void scheduleDecision();
    void decide();
    void show(const QRect& anchor, QWidget* parentWindow);
    void hide();

    QPointer<QWidget> marked_;
    TipBuilder tip_;
    RoomOf room_;
    bool isPresented_ = false;
    bool decisionPending_ = false;
    // Owned by this coach mark; its Qt parent is the window it hangs from, which makes it that window's
    // child window.
    QPointer<CoachMarkBubble> bubble_;
    std::vector<QPointer<QWidget>> watched_;
};

} // namespace sorv
