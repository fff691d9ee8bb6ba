#pragma once

#include "monitor/LoadZone.h"

#include <QColor>
#include <QObject>
#include <QPixmap>
#include <QSizeF>

class QVariantAnimation;

namespace sorv {

// The status icon: a faint ring in the label colour around a dot that shows the load. Keeps the
// colours and opacities and paints them into a pixmap; `changed` asks for a new picture.
class ReticleIconView : public QObject {
    Q_OBJECT
public:
    explicit ReticleIconView(qreal diameter, QObject* parent = nullptr);
    ~ReticleIconView() override;

    void setLevel(double level, LoadZone zone);
    // The system switched between light and dark: the ring always follows, the dot only while quiet.
    void appearanceChanged();

    QPixmap render(qreal devicePixelRatio) const;

    qreal diameter() const { return diameter_; }
    QSizeF intrinsicContentSize() const { return {diameter_, diameter_}; }
    LoadZone zone() const { return zone_; }
    qreal dotOpacity() const { return dotOpacity_; }
    qreal ringOpacity() const { return ringOpacity_; }
    // The colour the dot is heading for; the picture may still show a step of the fade.
    QColor dotColor() const { return dotColor_; }
    QColor shownDotColor() const { return shownDotColor_; }
    QColor ringColor() const { return ringColor_; }

    static bool isDarkAppearance();
    static QColor systemOrange();
    static QColor systemRed();
    static QColor labelColor();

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
    QColor ringColor_;
    QVariantAnimation* fade_;
};

} // namespace sorv
