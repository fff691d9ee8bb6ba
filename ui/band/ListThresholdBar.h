#pragma once

#include "monitor/LoadZone.h"
#include "panel/PaintCache.h"
#include "ui/band/ThresholdDrag.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <string>

class QVariantAnimation;

namespace sorv {

class ValueFlash;

// The threshold bar of one metric: the track, the whole load as a faded fill, the applications' part of it
// as a bright fill in the zone's colour, and the limit as a thumb. A press or drag sets the limit, a double
// click resets it. The limit and the value flash belong to the host.
class ListThresholdBar : public QWidget {
    Q_OBJECT
public:
    struct Style {
        double trackHeight = 4;
        double thumbWidth = 8;
        double thumbHeight = 16;
        // Beyond half the thumb's width, how far the pointer still counts as over it.
        double thumbHoverSlop = 4;
    };

    static constexpr int loadAnimationMs = 300;
    static constexpr int zoneAnimationMs = 200;

    ListThresholdBar(QString accessibilityName, ThresholdDrag::Host host, ValueFlash& showsValue,
                     double defaultValue, Style style, QWidget* parent = nullptr);
    ~ListThresholdBar() override;

    // The figures to show; a change of either fill or of the zone eases the bar to them.
    void setLoad(double load, double system, LoadZone zone);
    double load() const { return load_; }
    double system() const { return system_; }
    LoadZone zone() const { return zone_; }
    double threshold() const { return host_.threshold(); }

    // The limit back at its default, flashed.
    void resetToDefault() { drag_.resetToDefault(); }
    ThresholdDrag& drag() { return drag_; }

    const QString& accessibilityName() const { return accessibilityName_; }
    // Under which the bar claims the pointer cursor.
    std::string cursorOwner() const;
    const Style& style() const { return style_; }

    // The thumb of a limit of 1 or 100 reaches half its width past the track's ends; the widget is that much
    // wider on each side than the track it is placed on.
    int overhang() const;
    // Places the bar so that its track covers `track` (in the parent's coordinates).
    void setTrackGeometry(const QRect& track);
    // The track's width: the width that limits are measured against.
    double trackWidth() const;
    // A point of the widget in the track's coordinates.
    double trackX(double widgetX) const { return widgetX - overhang(); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void updateCursor(double x);
    QRectF trackRect() const;
    // The thumb's centre along the track.
    double thumbPosition() const;
    QRectF thumbRect() const;

    QString accessibilityName_;
    ThresholdDrag::Host host_;
    ThresholdDrag drag_;
    Style style_;
    double load_ = 0;
    double system_ = 0;
    LoadZone zone_ = LoadZone::quiet;

    // What is drawn while the bar eases from one reading to the next: the fills as shares of the track, the
    // zone colour's blend from the previous zone.
    double shownLoad_ = 0;
    double shownBright_ = 0;
    double loadFrom_ = 0, loadTo_ = 0, brightFrom_ = 0, brightTo_ = 0;
    LoadZone zoneFrom_ = LoadZone::quiet;
    double zoneBlend_ = 1;
    PaintCache trackPicture_;
    PaintCache loadPicture_;
    PaintCache brightPicture_;
    QVariantAnimation* fillAnimation_;
    QVariantAnimation* zoneAnimation_;
};

} // namespace sorv
