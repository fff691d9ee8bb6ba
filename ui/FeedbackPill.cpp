/*
 * Draws a capsule-shaped button holding a glyph and a caption, and hands its address to the
 * desktop when clicked. The constructor settles the font, and both sizeHint() and paintEvent()
 * measure the same two strings with it, so the width asked for is the width the drawing needs.
 */
#include "ui/FeedbackPill.h"

#include <QDesktopServices>
#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {
namespace {

const QString glyph = QStringLiteral("\u2726");
const QString label = QStringLiteral("Rate app");

} // namespace

const QColor& FeedbackPill::tint() {
    static const QColor colour = QColor::fromRgbF(52 / 255.0, 199 / 255.0, 89 / 255.0, 1.0);
    return colour;
}

FeedbackPill::FeedbackPill(QUrl url, QWidget* parent) : QAbstractButton(parent), url_(std::move(url)) {
    setFont(labelFont(font()));
    setFocusPolicy(Qt::NoFocus);
    setToolTip(label);
    setAccessibleName(label);
    // A layout gives the pill its sizeHint() and neither stretches nor squeezes it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // What the desktop does with the address is its own business.
    connect(this, &QAbstractButton::clicked, this, [this] { QDesktopServices::openUrl(url_); });
}

QFont FeedbackPill::labelFont(QFont font) {
    font.setPixelSize(11);
    font.setWeight(QFont::Medium);
    return font;
}

QSize FeedbackPill::sizeHint() const {
    const QFontMetricsF metrics(font());
    const double row = metrics.horizontalAdvance(glyph) + spacing + metrics.horizontalAdvance(label);
    // Rounded up, as a lost fraction could cut the last letter: a row of 61.3 makes 6 + 61.3 + 8 =
    // 75.3, hence 76 pixels.
    const int width = static_cast<int>(std::ceil(leadingPadding + row + trailingPadding));
    return {std::max(width, minWidth), pillHeight};
}

void FeedbackPill::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF capsule(rect());
    // A copy: the shared tint stays opaque for the text drawn below.
    QColor fill = tint();
    fill.setAlphaF(isDown() ? 0.25 : 0.15);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(capsule, capsule.height() / 2, capsule.height() / 2);

    const QFontMetricsF metrics(font());
    const double glyphWidth = metrics.horizontalAdvance(glyph);
    const double row = glyphWidth + spacing + metrics.horizontalAdvance(label);
    // Any width beyond the padded row is shared out on both sides: the row stays centred.
    const double spare = std::max(0.0, capsule.width() - (leadingPadding + row + trailingPadding));
    const double left = capsule.left() + leadingPadding + spare / 2;
    painter.setPen(tint());
    painter.setFont(font());
    painter.drawText(QRectF(left, capsule.top(), glyphWidth + 1, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, glyph);
    // The rectangle is as wide as the whole row, more than the label needs, so rounding cannot
    // clip it; left alignment keeps the surplus from moving it.
    painter.drawText(QRectF(left + glyphWidth + spacing, capsule.top(), row, capsule.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, label);
}

} // namespace sorv
