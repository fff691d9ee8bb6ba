/*
 * Picks the colours of text levels and load zones out of a palette. Levels are opacities of the
 * foreground; the quiet zone builds on the primary level, while orange and red take system
 * colours.
 */
#include "ui/kit/LoadColors.h"

#include "ui/kit/Appearance.h"

namespace sorv::LoadColors {

QColor withAlpha(QColor color, double alpha) {
    // Scales the alpha the colour already has: 0.5 applied to a colour at 0.5 gives 0.25.
    color.setAlphaF(static_cast<float>(color.alphaF() * alpha));
    return color;
}

QColor foreground(const QPalette& palette, Level level) {
    switch (level) {
    case Level::primary:
        return appearance::foreground(palette, 1);
    case Level::secondary:
        return appearance::foreground(palette, appearance::secondaryOpacity);
    case Level::tertiary:
        return appearance::foreground(palette, 0.25);
    case Level::quaternary:
        return appearance::foreground(palette, appearance::quaternaryOpacity);
    }
    // Reached only by a value outside the enumeration.
    return appearance::foreground(palette, 1);
}

QColor zone(const QPalette& palette, LoadZone zone) {
    switch (zone) {
    case LoadZone::quiet:
        return withAlpha(foreground(palette, Level::primary), 0.35);
    case LoadZone::orange:
        return appearance::systemOrange(palette);
    case LoadZone::red:
        return appearance::systemRed(palette);
    }
    return foreground(palette, Level::primary);
}

} // namespace sorv::LoadColors
