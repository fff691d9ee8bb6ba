#pragma once

#include <QColor>
#include <QPalette>

namespace sorv::appearance {

// Light or dark follows the lightness of the palette's window colour.
bool isDark(const QPalette& palette);

QColor systemOrange(const QPalette& palette);
QColor systemRed(const QPalette& palette);

// The palette's text colour at the given opacity: the primary foreground at 1, the secondary style at
// 0.5, the quaternary at 0.1.
QColor foreground(const QPalette& palette, double opacity);

inline constexpr double secondaryOpacity = 0.5;
inline constexpr double quaternaryOpacity = 0.1;

} // namespace sorv::appearance
