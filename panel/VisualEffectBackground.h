#pragma once

#include "panel/PaintCache.h"

#include <QColor>
#include <QRegion>
#include <QWidget>

#include <utility>

namespace sorv {

// The material behind the panel card: a rounded card in the palette's window colour with a faint white
// hairline border. Never takes clicks; follows palette changes.
class VisualEffectBackground : public QWidget {
    Q_OBJECT
public:
    static constexpr double borderWidth = 1;
    static constexpr double borderAlpha = 0.14;
    // Without blur behind it the card must stay readable over anything, so it lets little through.
    static constexpr double translucentAlpha = 0.95;

    explicit VisualEffectBackground(double cornerRadius, QWidget* parent = nullptr);

    double cornerRadius() const { return cornerRadius_; }
    // 0 gives square corners.
    void setCornerRadius(double radius);

    // The card's fill: see-through only where the window itself has an alpha channel to show it.
    QColor fillColor() const;

    // Inside each corner of a card of `size`, a disc about its arc's centre that stops more than a pixel
    // short of the border's softened inner edge: the card is one colour there, and the hairline leaves it
    // alone. Empty where the card is too small or its corners too tight.
    static QRegion cornerDiscs(QSize size, double radius);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    static int cornerExtent(double radius);
    static std::pair<QRect, QRect> plainBands(QSize size, double radius);
    static QRegion plainInterior(QSize size, double radius);
    static void drawCard(QPainter& painter, const QRectF& bounds, double radius, const QColor& fill);

    double cornerRadius_;
    PaintCache cache_;
    // Where the card is one colour, for the size and radius it was last painted at.
    QSize plainSize_;
    double plainRadius_ = -1;
    QRegion plain_;
};

} // namespace sorv
