#pragma once

#include "orb/OrbConfiguration.h"
#include "orb/OrbEnvironment.h"
#include "orb/OrbRenderer.h"

#include <QPointer>
#include <QWidget>

namespace sorv {

class OrbFrameTimer;
class OrbShadowLayer;

// The animated orb: a glowing sphere of stacked, blurred and blended layers inside a circle, with a soft
// shadow below it. Every moving part is computed from the time alone, so a fixed clock gives a fixed
// picture; it redraws on every frame of its screen while it is shown and the clock runs. The shadow
// reaches past the view's bounds: inside a parent it is drawn by a layer of its own just beneath the
// view; a view without a parent can only draw it within itself.
class OrbView : public QWidget {
    Q_OBJECT
public:
    explicit OrbView(OrbConfiguration configuration, QWidget* parent = nullptr);
    ~OrbView() override;

    const OrbConfiguration& config() const { return config_; }
    // The `orbLayerMode` set on it or around it.
    OrbLayerMode layerMode() const { return orbLayerMode(this); }
    // Whether it redraws on every frame: while shown, and not on a fixed `orbClock`.
    bool isAnimating() const;

    // Where its shadow can be seen, in its own coordinates.
    QRect shadowRect() const;
    // Paints the shadow, the view's top-left at the painter's origin.
    void paintShadow(QPainter& painter);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Gives the shadow a layer in the current parent, or none without one.
    void placeShadowLayer();

    OrbConfiguration config_;
    OrbRenderer renderer_;
    OrbFrameTimer* timer_;
    QPointer<OrbShadowLayer> shadowLayer_;
};

} // namespace sorv
