#pragma once

#include "monitor/ProcessLoad.h"
#include "panel/PanelViews.h"
#include "platform/UserDefaults.h"

#include <functional>
#include <memory>

namespace sorv {

class PopoverPanelController;

// What the panel's content needs of the program beyond the monitor and the panel state. Everything may be
// left empty: then the content reaches no panel, brings no application forward and keeps its measured
// button width only while it lives.
struct PanelContentServices {
    // The controller of the panel that shows the content; asked when the content is made.
    std::function<PopoverPanelController*()> controller;
    std::function<void(const ProcessLoad& row)> activateApplication;
    // Read at each opening of the panel.
    std::function<bool()> reduceMotion;
    std::shared_ptr<platform::UserDefaults> defaults;
};

// The panel's own content views, for the panel controller.
PanelViews panelContentViews(PanelContentServices services = {});

} // namespace sorv
