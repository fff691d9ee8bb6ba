#pragma once

#include "monitor/LoadZone.h"

#include <QColor>
#include <QPalette>

namespace sorv {

// The panel's foreground levels and zone colours, read from a palette so that they follow a light or dark
// appearance.
namespace LoadColors {

enum class Level { primary, secondary, tertiary, quaternary };

// The text colour at the opacity of that level.
QColor foreground(const QPalette& palette, Level level);
QColor withAlpha(QColor color, double alpha);
// Dark when the window colour is.
bool isDark(const QPalette& palette);
QColor systemOrange(const QPalette& palette);
QColor systemRed(const QPalette& palette);
// A bar's bright fill: the faint primary colour when quiet, else the zone's own.
QColor zone(const QPalette& palette, LoadZone zone);

} // namespace LoadColors

} // namespace sorv
