#pragma once

#include <QWidget>

#include <functional>

namespace sorv {

class PopoverState;
class ProcessMonitor;

// The views the panel shows inside its card, made by the program's wiring, so that the window and its
// chrome know none of the content's own types. Empty makers give an empty card and no close button.
struct PanelViews {
    // The card's content, shown for the life of the panel.
    std::function<QWidget*(ProcessMonitor& monitor, PopoverState& state, QWidget* parent)> makeContent;
    // The detached panel's round close button, `closeButtonDiameter` points across; runs `onClose` once
    // per press.
    std::function<QWidget*(std::function<void()> onClose, QWidget* parent)> makeCloseButton;
    int closeButtonDiameter = 20;
    // Whether the panel's search field is being edited, so that Esc is left to it.
    std::function<bool(const QWidget* panel)> isSearchEditing;
};

} // namespace sorv
