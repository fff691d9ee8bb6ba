#include "app/PanelContent.h"

#include "ui/DetachedCloseButton.h"
#include "ui/MenuBarContentView.h"
#include "ui/SearchRowView.h"

#include <utility>

namespace sorv {

PanelViews panelContentViews() {
    PanelViews views;
    views.makeContent = [](ProcessMonitor& monitor, PopoverState& state, QWidget* parent) -> QWidget* {
        return new MenuBarContentView(monitor, state, parent);
    };
    views.makeCloseButton = [](std::function<void()> onClose, QWidget* parent) -> QWidget* {
        return new DetachedCloseButton(std::move(onClose), parent);
    };
    views.closeButtonDiameter = DetachedCloseButton::diameter;
    views.isSearchEditing = SearchRowView::isEditing;
    return views;
}

} // namespace sorv
