/*
 * Derives colours from a palette, choosing between two fixed shades by its lightness or thinning
 * its text colour.
 */
#include "ui/kit/Appearance.h"

namespace sorv::appearance {

bool isDark(const QPalette& palette) {
    return palette.color(QPalette::Window).lightnessF() < 0.5;
}

QColor systemOrange(const QPalette& palette) {
    return isDark(palette) ? QColor(0xFF, 0x9F, 0x0A) : QColor(0xFF, 0x95, 0x00);
}

QColor systemRed(const QPalette& palette) {
    return isDark(palette) ? QColor(0xFF, 0x45, 0x3A) : QColor(0xFF, 0x3B, 0x30);
}

QColor foreground(const QPalette& palette, double opacity) {
    QColor color = palette.color(QPalette::WindowText);
    // Multiplied, so a text colour that is already translucent stays so: alpha 0.8 at opacity 0.5
    // gives 0.4.
    color.setAlphaF(color.alphaF() * opacity);
    return color;
}

} // namespace sorv::appearance
