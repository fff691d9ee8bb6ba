/*
 * Draws a button as bare text at its top left corner. The size hint, the baseline and the painting
 * all use the widget's own font, so a button of the hinted size just holds its text.
 */
#include "ui/kit/PlainButton.h"

#include <QEvent>
#include <QPainter>

namespace sorv {

PlainButton::PlainButton(const QString& text, LoadColors::Level level, QWidget* parent)
    : QAbstractButton(parent), level_(level) {
    setText(text);
    setFocusPolicy(Qt::NoFocus);
}

void PlainButton::setUnderlined(bool underlined) {
    QFont changed = font();
    changed.setUnderline(underlined);
    // A changed font comes back through changeEvent, which has the layout ask for the size again.
    setFont(changed);
}

QSize PlainButton::sizeHint() const {
    const QFontMetrics metrics = fontMetrics();
    return {metrics.horizontalAdvance(text()), metrics.height()};
}

int PlainButton::baseline() const {
    return fontMetrics().ascent();
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor colour = LoadColors::foreground(palette(), level_);
    if (isDown()) {
        colour = LoadColors::withAlpha(colour, 0.5);
    }
    painter.setPen(colour);
    painter.setFont(font());
    // The point is the left end of the baseline, not the text's top corner.
    painter.drawText(QPointF(0, baseline()), text());
}

void PlainButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace sorv
