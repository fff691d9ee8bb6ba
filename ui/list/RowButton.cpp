/*
 * Draws a bordered button from the face it was last given. `setFace` passes text, enabled state
 * and name on to Qt and asks for a repaint; the size is measured on demand and kept until the text
 * or font changes. Painting goes through a cache whose key stands for what `drawFace` reads. The
 * face's `visible` and `action` are only stored here, for the row to act on.
 */
#include "ui/list/RowButton.h"

#include "ui/kit/Appearance.h"

#include <QEvent>
#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

RowButton::RowButton(QStringList referenceWords, QWidget* parent)
    : QAbstractButton(parent),
      referenceWords_(std::move(referenceWords)), face_{QString(), RowAction::open, true,
                                                        true,      false,           QString()} {
    // The list's keys drive the rows; a click must not take the keyboard from the search field.
    setFocusPolicy(Qt::NoFocus);
    QFont regular = font();
    regular.setPixelSize(13);
    setFont(regular);
}

void RowButton::setFace(const RowButtonFace& face) {
    if (face == face_) {
        return;
    }
    // Has to be compared before `face_` is overwritten, or the kept size would survive a new text.
    const bool resized = face.text != face_.text;
    face_ = face;
    setText(face.text);
    setEnabled(face.enabled);
    if (accessibleName() != face.accessibleName) {
        setAccessibleName(face.accessibleName);
    }
    if (resized) {
        sizeHint_.reset();
        updateGeometry();
    }
    update();
}

QSize RowButton::sizeHint() const {
    if (sizeHint_) {
        return *sizeHint_;
    }
    const QFontMetricsF metrics(font());
    double widest = metrics.horizontalAdvance(face_.text);
    for (const QString& word : referenceWords_) {
        widest = std::max(widest, metrics.horizontalAdvance(word));
    }
    // The padding counts on both sides: a widest word of 41.3 gives 61.3, rounded up to 62 so that
    // the text is not clipped. A countdown digit narrower than the reference words leaves the
    // width as it was.
    const double width = std::ceil(widest + 2 * horizontalPadding);
    // A regular bordered button: the label's line with its padding inside a 2-point bezel.
    const double height = std::ceil(metrics.height() + 2 * labelPadding + 4);
    sizeHint_ = QSize(static_cast<int>(width), static_cast<int>(height));
    return *sizeHint_;
}

void RowButton::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const QPalette& colors = palette();
    // Whatever `drawFace` comes to depend on belongs in this key too; otherwise the kept picture
    // would go on showing the old look.
    const std::size_t key =
        qHashMulti(0, face_.text, face_.destructive, isEnabled(), isDown(),
                   colors.color(QPalette::WindowText).rgba(), colors.color(QPalette::Window).rgba(), font());
    picture_.paint(painter, event->region(), size(), key, [&](QPainter& face) { drawFace(face); });
}

void RowButton::drawFace(QPainter& painter) const {
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QPalette& colors = palette();
    // Half a pixel inward, the 1-pixel outline falls wholly inside the widget instead of being cut
    // at its edge.
    const QRectF bezel = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    const double fillOpacity = isDown() ? 0.16 : 0.08;
    painter.setPen(QPen(appearance::foreground(colors, 0.12), 1));
    painter.setBrush(appearance::foreground(colors, isEnabled() ? fillOpacity : 0.04));
    painter.drawRoundedRect(bezel, 6, 6);

    QColor text = face_.destructive ? appearance::systemRed(colors) : colors.color(QPalette::WindowText);
    if (!isEnabled()) {
        // Scaling, not setting, the alpha preserves any translucency the colour already has.
        text.setAlphaF(text.alphaF() * 0.35);
    }
    painter.setPen(text);
    painter.drawText(rect(), Qt::AlignCenter | Qt::TextSingleLine, face_.text);
}

void RowButton::changeEvent(QEvent* event) {
    // The kept size was measured with the old font, so layouts must ask again.
    if (event->type() == QEvent::FontChange) {
        sizeHint_.reset();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace sorv
