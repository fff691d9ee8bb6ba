/*
 * Paints a row's icon as an image, a monogram tile or a chip tile. Each `show` method resets the
 * other two forms, which lets painting choose by testing the image first and the chip flag second.
 * Dimming runs apart from this: an animated opacity requests repaints and is applied over the kept
 * picture.
 */
#include "ui/list/RowIcon.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/Glyphs.h"

#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>

namespace sorv {

RowIcon::RowIcon(QWidget* parent) : QWidget(parent), opacity_(1, [this] { update(); }) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void RowIcon::showImage(const QIcon& image) {
    // A null icon ends up as an empty tile, because painting takes a null image to mean the tile.
    image_ = image;
    monogram_.clear();
    chip_ = false;
    update();
}

void RowIcon::showMonogram(const QString& glyph) {
    // The glyph alone is not enough: the image and chip forms clear `monogram_`, so an empty glyph
    // would match and leave them showing.
    if (image_.isNull() && !chip_ && glyph == monogram_) {
        return;
    }
    image_ = QIcon();
    monogram_ = glyph;
    chip_ = false;
    update();
}

void RowIcon::showChip() {
    image_ = QIcon();
    monogram_.clear();
    chip_ = true;
    update();
}

void RowIcon::setDimmed(bool dimmed) {
    const double target = dimmed ? 0.4 : 1.0;
    // A hidden icon takes its opacity at once, so it does not appear in the middle of a fade.
    if (isVisible()) {
        opacity_.animateTo(target, 200, easeInOutCurve());
    } else {
        opacity_.jumpTo(target);
    }
}

void RowIcon::paintTile(QPainter& painter) const {
    const QPalette& colors = palette();
    // The tile is inset 2 points in the frame, its 1-point border drawn inside its edge.
    const QRectF tile = QRectF(rect()).adjusted(2, 2, -2, -2);
    constexpr double radius = 8.1;
    painter.setPen(Qt::NoPen);
    painter.setBrush(appearance::foreground(colors, 0.08));
    painter.drawRoundedRect(tile, radius, radius);
    QPen border(appearance::foreground(colors, 0.1), 1, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
    border.setMiterLimit(10);
    painter.setPen(border);
    painter.setBrush(Qt::NoBrush);
    // The border's centre line runs half a point inside the tile, and its radius shrinks by the
    // same amount, 8.1 to 7.6, to keep the corners concentric.
    painter.drawRoundedRect(tile.adjusted(0.5, 0.5, -0.5, -0.5), radius - 0.5, radius - 0.5);

    const QColor glyph = appearance::foreground(colors, appearance::secondaryOpacity);
    if (chip_) {
        glyphs::paintCpu(painter, tile, 16.56, glyph);
        return;
    }
    QFont font = this->font();
    font.setPixelSize(15);
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.setPen(glyph);
    painter.drawText(tile, Qt::AlignCenter, monogram_);
}

void RowIcon::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    // Opacity is set on the widget's painter and left out of the key below, so a fade reuses the
    // same picture at each step.
    painter.setOpacity(opacity_.value());
    const QPalette& colors = palette();
    const std::size_t key =
        qHashMulti(0, image_.cacheKey(), monogram_, chip_, colors.color(QPalette::WindowText).rgba(),
                   colors.color(QPalette::Window).rgba(), font());
    picture_.paint(painter, event->region(), size(), key, [this](QPainter& picture) {
        picture.setRenderHint(QPainter::Antialiasing);
        picture.setRenderHint(QPainter::SmoothPixmapTransform);
        if (image_.isNull()) {
            paintTile(picture);
        } else {
            image_.paint(&picture, rect(), Qt::AlignCenter);
        }
    });
}

} // namespace sorv
