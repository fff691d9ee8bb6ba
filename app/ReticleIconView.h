#pragma once

#include "monitor/LoadZone.h"

#include <QColor>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSizeF>

#include <optional>

class QVariantAnimation;

namespace sorv {

// The status icon: a ring around a dot that shows the load. Keeps the colours and opacities and paints
// them into a picture; `changed` asks for a new one. The ring takes the tray's foreground colour where
// the tray tells it; otherwise it is light with a thin dark outline, so that it reads on a black, a grey
// and a white panel alike.
class ReticleIconView : public QObject {
    Q_OBJECT
public:
    explicit ReticleIconView(qreal diameter, QObject* parent = nullptr);
    ~ReticleIconView() override;

    void setLevel(double level, LoadZone zone);
    // The system switched between light and dark: the ring always follows, the dot only while quiet.
    void appearanceChanged();
    // The colour the tray draws its own icons in, or nothing where it does not say.
    void setTrayForeground(const std::optional<QColor>& color);

    // The icon painted into a square of `pixelSize` device pixels, for every tray's sizes.
    QImage picture(int pixelSize) const;
    // The icon at its diameter, for a screen of `devicePixelRatio`.
    QPixmap render(qreal devicePixelRatio) const;

    qreal diameter() const { return diameter_; }
    QSizeF intrinsicContentSize() const { return {diameter_, diameter_}; }
    LoadZone zone() const { return zone_; }
    qreal dotOpacity() const { return dotOpacity_; }
    qreal ringOpacity() const { return ringOpacity_; }
    // The colour the dot is heading for; the picture may still show a step of the fade.
    QColor dotColor() const { return dotColor_; }
    QColor shownDotColor() const { return shownDotColor_; }
    QColor ringColor() const { return trayForeground_.value_or(lightRing()); }
    // Only around the light ring: a tray's own colour is chosen for its panel.
    std::optional<QColor> outlineColor() const;
    // How strongly the ring is painted: the table's faint 0.2 to 0.35 scaled so that its strongest is
    // opaque, since the ring must read on a panel whose colour is not known.
    qreal paintedRingOpacity() const;

    static bool isDarkAppearance();
    static QColor systemOrange();
    static QColor systemRed();
    static QColor lightRing();

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setDotColor(const QColor& color);

    qreal diameter_;
    LoadZone zone_ = LoadZone::quiet;
    qreal dotOpacity_ = 0;
    qreal ringOpacity_ = 0;
    QColor dotColor_;
    QColor shownDotColor_;
    std::optional<QColor> trayForeground_;
    QVariantAnimation* fade_;
};

} // namespace sorv
