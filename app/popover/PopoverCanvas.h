#pragma once

#include "app/popover/PopoverState.h"
#include "monitor/ProcessMonitor.h"

#include <QWidget>

#include <functional>

namespace sorv {

// The panel window's one root view: the card (background, content, stroke) hanging 12 points below the
// window's top edge inside a transparent margin, with the resize edge, the detached close button and the
// drag strip over it. Reports every new height of the card.
class PopoverCanvas : public QWidget {
    Q_OBJECT
public:
    static constexpr int margin = 12;
    static constexpr int cardWidth = 330;
    static constexpr int panelWidth = cardWidth + 2 * margin;

    PopoverCanvas(ProcessMonitor& monitor, PopoverState& state, std::function<void(double)> onHeightChange,
                  QWidget* parent = nullptr);

    // The card in the canvas's own coordinates.
    QRect cardGeometry() const;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void layoutCard();

    ProcessMonitor& monitor_;
    PopoverState& state_;
    std::function<void(double)> onHeightChange_;
    double reportedHeight_ = -1;
    int cardHeight_ = 283;
};

} // namespace sorv
