/*
 * Derives the panel's colours from a palette: the levels and the quiet zone are the text colour
 * made fainter, while orange and red each have a fixed light and dark variant.
 */
#include "ui/LoadColors.h"

namespace sorv::LoadColors {

QColor withAlpha(QColor color, double alpha) {
    // Scales the opacity the colour already has instead of replacing it: 0.8 at an alpha of 0.5
    // becomes 0.4.
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor foreground(const QPalette& palette, Level level) {
    const QColor text = palette.color(QPalette::WindowText);
    switch (level) {
    case Level::primary:
        return text;
    case Level::secondary:
        return withAlpha(text, 0.5);
    case Level::tertiary:
        return withAlpha(text, 0.25);
    case Level::quaternary:
        return withAlpha(text, 0.1);
    }
    return text;
}

bool isDark(const QPalette& palette) {
    // A lightness of exactly 0.5 counts as light.
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor systemOrange(const QPalette& palette) {
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

QColor systemRed(const QPalette& palette) {
    return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QColor zone(const QPalette& palette, LoadZone zone) {
    switch (zone) {
    case LoadZone::quiet:
        return withAlpha(foreground(palette, Level::primary), 0.35);
    case LoadZone::orange:
        return systemOrange(palette);
    case LoadZone::red:
        return systemRed(palette);
    }
    // Reached only by a value outside the enum.
    return foreground(palette, Level::primary);
}

} // namespace sorv::LoadColors
