/*
 * Draws one symbol as a button. The glyph keeps its own size whatever the widget is given:
 * painting centres a square of that size in the bounds and passes it on to Symbols::paint.
 */
#include "ui/kit/SymbolButton.h"

#include <QPainter>

#include <cmath>

namespace sorv {

SymbolButton::SymbolButton(Symbols::Symbol symbol, double glyphSize, LoadColors::Level level, double weight,
                           const QString& accessibleName, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol), glyphSize_(glyphSize), level_(level), weight_(weight) {
    setFocusPolicy(Qt::NoFocus);
    // The button has no text, so this name is what a screen reader can announce.
    setAccessibleName(accessibleName);
}

QSize SymbolButton::sizeHint() const {
    // Rounded up, so a glyph of 9.5 gets a full 10.
    const int side = static_cast<int>(std::ceil(glyphSize_));
    return {side, side};
}

void SymbolButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = LoadColors::foreground(palette(), level_);
    // Dimmed while pressed, as a plain button is.
    if (isDown()) {
        colour = LoadColors::withAlpha(colour, 0.5);
    }
    const QRectF box(QPointF(0, 0), QSizeF(glyphSize_, glyphSize_));
    Symbols::paint(painter, symbol_, box.translated(QRectF(rect()).center() - box.center()), colour, weight_);
}

} // namespace sorv
