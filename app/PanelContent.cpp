/*
 * Supplies the panel controller with factories for its content and close button, so that it needs
 * no knowledge of the concrete view classes.
 */
#include "app/PanelContent.h"

#include "ui/DetachedCloseButton.h"
#include "ui/MenuBarContentView.h"
#include "ui/search/SearchRowView.h"

#include <utility>

namespace sorv {

PanelViews panelContentViews(PanelContentServices services) {
    PanelViews views;
    // The closure owns the services, so they stay available for every content it makes.
    views.makeContent = [services = std::move(services)](ProcessMonitor& monitor, PopoverState& state,
                                                         QWidget* parent) -> QWidget* {
        MenuBarContentView::Environment content;
        // Asked only now, since the controller may not exist yet when the factories are built; an
        // empty function must not be called.
        content.list.controller = services.controller ? services.controller() : nullptr;
        content.list.activate = services.activateApplication;
        content.list.reduceMotion = services.reduceMotion;
        content.defaults = services.defaults;
        return new MenuBarContentView(monitor, state, std::move(content), parent);
    };
    views.makeCloseButton = [](std::function<void()> onClose, QWidget* parent) -> QWidget* {
        return new DetachedCloseButton(std::move(onClose), parent);
    };
    views.closeButtonDiameter = DetachedCloseButton::diameter;
    views.isSearchEditing = SearchRowView::isEditing;
    return views;
}

} // namespace sorv
