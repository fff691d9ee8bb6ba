#pragma once

#include <QRect>
#include <QString>

namespace sorv::platform {

// One output (a monitor) as the desktop's compositor lays it out: its place and size in the compositor's
// logical pixels, how many of its device pixels make one logical pixel (1.5 for a 2880 x 1800 mode shown as
// 1920 x 1200), and the name the compositor gives it ("DP-1"; empty where it tells none).
struct CompositorOutput {
    QRect logical;
    double scale = 1;
    QString name{};

    bool operator==(const CompositorOutput&) const = default;
};

} // namespace sorv::platform
