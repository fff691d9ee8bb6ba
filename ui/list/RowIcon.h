#pragma once

#include "panel/PaintCache.h"
#include "ui/kit/AnimatedValue.h"

#include <QIcon>
#include <QWidget>

namespace sorv {

// A row's 36-point icon: the application's image, or a tile with its monogram, or the chip tile of the
// temperature row. Dimmed to 0.4 while the application is paused. Clicks pass through to the row.
class RowIcon : public QWidget {
    Q_OBJECT
public:
    static constexpr int side = 36;

    explicit RowIcon(QWidget* parent = nullptr);

    void showImage(const QIcon& image);
    void showMonogram(const QString& glyph);
    void showChip();
    // Eases over 0.2 s once the icon is on screen.
    void setDimmed(bool dimmed);

    bool showsImage() const { return !image_.isNull(); }
    bool showsChip() const { return chip_; }
    const QString& monogram() const { return monogram_; }
    double targetOpacity() const { return opacity_.target(); }

    QSize sizeHint() const override { return {side, side}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void paintTile(QPainter& painter) const;

    QIcon image_;
    QString monogram_;
    bool chip_ = false;
    AnimatedValue opacity_;
    // The tile or image at full strength; rows move and dim far more often than their icons change.
    PaintCache picture_;
};

} // namespace sorv
