#pragma once

#include "monitor/ProcessMonitor.h"
#include "panel/PanelViews.h"
#include "panel/PopoverState.h"

#include <QRegion>
#include <QWidget>

#include <functional>
#include <optional>

class QGraphicsOpacityEffect;
class QPropertyAnimation;

namespace sorv {

class ResizeEdge;
class VisualEffectBackground;
class WindowDragArea;

// The panel window's one root view: the card (background, content, stroke) hanging 12 points below the
// window's top edge inside a transparent margin that holds its soft shadow, with the resize edge, the
// detached close button and the drag strip over it. Reports every new height of the card.
class PopoverCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;
    static constexpr int cardWidth = 330;
    static constexpr int panelWidth = cardWidth + 2 * margin;
    static constexpr double cornerRadius = 10;
    static constexpr double strokeAlpha = 0.0625;
    static constexpr int closeButtonOffset = 10;
    static constexpr int dragHintHeight = 10;
    static constexpr int closeFadeMs = 200;

    PopoverCanvas(ProcessMonitor& monitor, PopoverState& state, const PanelViews& views,
                  std::function<void(double)> onHeightChange, QWidget* parent = nullptr);
    ~PopoverCanvas() override;

    // The card in the canvas's own coordinates.
    QRect cardGeometry() const;
    // Above the icon (a tray at the bottom), the card sits on the canvas's bottom margin instead of under
    // its top one, and the resize edge runs along its top.
    void setCardAbove(bool above);
    bool isCardAbove() const { return cardAbove_; }

    QWidget* content() const { return content_; }
    ResizeEdge* resizeEdge() const { return resizeEdge_; }
    QWidget* closeButton() const { return closeButton_; }
    WindowDragArea* dragArea() const { return dragArea_; }

protected:
    bool event(QEvent* event) override;
    // The card's own soft shadow, in the margin around it.
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    int cardHeightWanted() const;
    void layoutCard();
    void fadeCloseButton();

    ProcessMonitor& monitor_;
    PopoverState& state_;
    std::function<void(double)> onHeightChange_;
    std::optional<double> reportedHeight_;
    int cardHeight_ = 0;
    bool cardAbove_ = false;
    // The card short of the shadow showing beyond its corners' arcs, for the card as it was last painted.
    QRect coveredCard_;
    QRegion covered_;

    VisualEffectBackground* background_;
    QWidget* content_;
    QWidget* stroke_;
    ResizeEdge* resizeEdge_;
    int closeButtonDiameter_;
    QWidget* closeButton_;
    QGraphicsOpacityEffect* closeOpacity_;
    QPropertyAnimation* closeFade_;
    WindowDragArea* dragArea_;

    Subscription userHeightSubscription_;
    Subscription detachedSubscription_;
    Subscription rowsSubscription_;
};

} // namespace sorv
