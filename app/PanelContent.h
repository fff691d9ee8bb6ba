#pragma once

#include "app/popover/PanelViews.h"

namespace sorv {

// The panel's own content views, for the panel controller.
PanelViews panelContentViews();

} // namespace sorv
