/*
 * Holds the six layers as plain values and exposes them read-only, so their look and geometry
 * change only from within the view. Frames and paths follow the widget's actual size, while the
 * diameter given at construction only feeds the size it asks for.
 */
#pragma once

#include "orb/OrbSpriteLayer.h"

#include <QWidget>

namespace sorv {

// The orb as a fixed-size view of six stacked layers, kept at the view's bounds. Clicks pass through
// it to whatever lies beneath.
class OrbSpriteView : public QWidget {
    Q_OBJECT
public:
    explicit OrbSpriteView(double diameter, QWidget* parent = nullptr);

    double diameter() const { return diameter_; }
    QSize sizeHint() const override;
    // Keeps the fraction that sizeHint() rounds up.
    QSizeF intrinsicContentSize() const { return {diameter_, diameter_}; }

    // These references point at the live layers: they show later layouts and must not outlive the
    // view.
    const OrbSpriteLayer& restBody() const { return restBody_; }
    const OrbSpriteLayer& hotBody() const { return hotBody_; }
    const OrbSpriteLayer& glow() const { return glow_; }
    const OrbSpriteLayer& rim() const { return rim_; }
    const OrbSpriteLayer& rimStroke() const { return rimStroke_; }
    const OrbSpriteLayer& rimHalo() const { return rimHalo_; }
    bool hotLoopReady() const { return hotLoopReady_; }
    double currentLevel() const { return currentLevel_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    // Refits the layers to the current rect(); run from resizeEvent().
    void layoutLayers();

    double diameter_;
    OrbSpriteLayer restBody_;
    OrbSpriteLayer hotBody_;
    OrbSpriteLayer glow_;
    OrbSpriteLayer rim_;
    OrbSpriteLayer rimStroke_;
    OrbSpriteLayer rimHalo_;
    bool hotLoopReady_ = false;
    double currentLevel_ = 0;
};

} // namespace sorv
