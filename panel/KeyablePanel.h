#pragma once

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWidget>

#include <functional>

class QKeyEvent;

namespace sorv {

// The floating panel's window: frameless, above other windows and able to take keyboard focus. It is
// translucent where a compositor blends windows, with the card's own shadow in its margin, and an opaque
// card otherwise; in both cases it takes the shape of the card (and its shadow) and of what its content
// shows beside it, so that the rest neither hides nor swallows clicks on what lies behind; it tells the
// window manager that the margin is its own, so that the card alone is kept clear of a panel's reserved
// edge and no compositor draws a shadow of the whole window. It gets the first look at every key press in
// it.
class KeyablePanel : public QWidget {
    Q_OBJECT
public:
    KeyablePanel();
    ~KeyablePanel() override;
    KeyablePanel(const KeyablePanel&) = delete;
    KeyablePanel& operator=(const KeyablePanel&) = delete;

    // The one child, kept at the panel's size; its wishes never resize the panel.
    void setContent(QWidget* content);
    QWidget* content() const { return content_; }

    // The card, in the panel's coordinates; the window's shape is this with the margin of its shadow, where
    // a compositor shows one, and the content's visible children.
    void setCardGeometry(const QRect& card);
    QRegion shape() const;
    // Where the window takes the pointer: the card and the content's visible children, not the shadow.
    QRegion inputShape() const;
    // The margin around the card where its own shadow shows; 0 without a compositor.
    int shadowMargin() const { return shadowMargin_; }

    // Sees every key press in the panel before anything else; answering true consumes it. Empty: none. A
    // release of Esc whose press never came counts as that press.
    void setKeyMonitor(std::function<bool(const QKeyEvent&)> monitor);
    bool hasKeyMonitor() const { return static_cast<bool>(keyMonitor_); }

    // Control+W closes the panel; Control+V, C, X and A paste, copy, cut and select all in the focused
    // text field. True when the event was handled. Caps Lock is invisible here, so it cannot refuse a key.
    bool performKeyEquivalent(const QKeyEvent& event);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    bool nativeEvent(const QByteArray& eventType, void* message, qintptr* result) override;

private:
    void scheduleShapeUpdate();
    void updateShape();
    void publishFrameExtents();

    QPointer<QWidget> content_;
    QRect card_;
    QMargins publishedInsets_{-1, -1, -1, -1};
    int shadowMargin_ = 0;
    QRegion inputShape_;
    bool shapeUpdatePending_ = false;
    bool escapeDown_ = false;
    std::function<bool(const QKeyEvent&)> keyMonitor_;
};

} // namespace sorv
