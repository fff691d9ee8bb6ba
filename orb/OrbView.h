#pragma once

#include "orb/OrbConfiguration.h"
#include "orb/OrbEnvironment.h"
#include "orb/OrbRenderer.h"

#include <QWidget>

namespace sorv {

class OrbFrameTimer;

// The animated orb: a glowing sphere of stacked, blurred and blended layers inside a circle, with a soft
// shadow below it. Every moving part is computed from the time alone, so a fixed clock gives a fixed
// picture; it redraws on every frame of its screen while it is shown and the clock runs.
class OrbView : public QWidget {
    Q_OBJECT
public:
    explicit OrbView(OrbConfiguration configuration, QWidget* parent = nullptr);

    const OrbConfiguration& config() const { return config_; }
    OrbLayerMode layerMode() const { return environment_.orbLayerMode; }

    void setEnvironment(const OrbEnvironment& environment);
    const OrbEnvironment& environment() const { return environment_; }
    bool isAnimating() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    OrbConfiguration config_;
    OrbEnvironment environment_;
    OrbRenderer renderer_;
    OrbFrameTimer* timer_;
};

} // namespace sorv
