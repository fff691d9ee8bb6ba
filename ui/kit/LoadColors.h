#pragma once

#include "monitor/LoadZone.h"

#include <QColor>
#include <QPalette>

namespace sorv {

// The panel's four foreground levels and the zone colours of a bar, read from a palette so that they follow
// a light or dark appearance.
namespace LoadColors {

enum class Level { primary, secondary, tertiary, quaternary };

// The text colour at the opacity of that level.
QColor foreground(const QPalette& palette, Level level);
QColor withAlpha(QColor color, double alpha);
// A bar's bright fill: the faint primary colour when quiet, else the zone's own.
QColor zone(const QPalette& palette, LoadZone zone);

} // namespace LoadColors

} // namespace sorv
