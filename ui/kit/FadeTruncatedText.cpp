/*
 * Shows one line of text and fades its end when it is too wide. The natural width is measured on
 * first demand and kept; the size hint and the painting both read it, so a change of text or font
 * has to drop it. Painting goes through a cached picture that is drawn anew under a different key.
 */
#include "ui/kit/FadeTruncatedText.h"

#include <QEvent>
#include <QHashFunctions>
#include <QLinearGradient>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

FadeTruncatedText::FadeTruncatedText(QString text, double fadeWidth, QWidget* parent)
    : QWidget(parent), text_(std::move(text)), fadeWidth_(fadeWidth) {
    setAccessibleName(text_);
}

void FadeTruncatedText::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // The kept width belongs to the old text and must go before updateGeometry makes a layout ask
    // for the hint again.
    fullWidth_.reset();
    setAccessibleName(text_);
    updateGeometry();
    update();
}

void FadeTruncatedText::setColor(const QColor& color) {
    if (color_ == color) {
        return;
    }
    color_ = color;
    update();
}

std::optional<double> FadeTruncatedText::fadeStop(double fullWidth, double shownWidth, double fadeWidth) {
    // Written as a negation so that a width that is not a number also ends here, without a fade.
    if (!(fullWidth > shownWidth + 0.5 && shownWidth > 0)) {
        return std::nullopt;
    }
    // A shown width of 100 with a fade of 20 starts at 0.8. A widget narrower than the fade starts
    // at 0 and fades over its whole width.
    return std::max(0.0, 1.0 - fadeWidth / shownWidth);
}

double FadeTruncatedText::fullWidth() const {
    if (!fullWidth_) {
        fullWidth_ = QFontMetricsF(font()).horizontalAdvance(text_);
    }
    return *fullWidth_;
}

QSize FadeTruncatedText::sizeHint() const {
    return {static_cast<int>(std::ceil(fullWidth())), fontMetrics().height()};
}

QSize FadeTruncatedText::minimumSizeHint() const {
    return {0, fontMetrics().height()};
}

void FadeTruncatedText::paintEvent(QPaintEvent* event) {
    if (text_.isEmpty()) {
        return;
    }
    QPainter painter(this);
    const QColor color = color_.value_or(palette().color(QPalette::WindowText));
    // The key holds what the drawing depends on besides the size, which is passed separately.
    // Anything new that the drawing uses belongs in it too.
    const std::size_t key = qHashMulti(0, text_, color.rgba(), font(), fadeWidth_);
    picture_.paint(painter, event->region(), size(), key, [this, &color](QPainter& picture) {
        // Drawn at its natural width from the leading edge; the widget's bounds clip the overflow.
        const double shown = width();
        if (const auto stop = fadeStop(fullWidth(), shown, fadeWidth_)) {
            QLinearGradient gradient(QPointF(0, 0), QPointF(shown, 0));
            QColor clear = color;
            clear.setAlpha(0);
            gradient.setColorAt(0, color);
            gradient.setColorAt(*stop, color);
            gradient.setColorAt(1, clear);
            picture.setPen(QPen(QBrush(gradient), 1));
        } else {
            picture.setPen(color);
        }
        picture.setFont(font());
        // As wide as the whole text, because drawText clips to its rectangle.
        const QRectF line(0, 0, std::max(fullWidth(), shown) + 1, height());
        picture.drawText(line, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
    });
}

void FadeTruncatedText::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        fullWidth_.reset();
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace sorv
