#pragma once

#include <QString>

namespace sorv {

// What a threshold bar draws, where a pointer sets its limit, and what it tells accessibility. Lengths in
// points, shares and limits in percent.
namespace ThresholdBarGeometry {

struct Fills {
    double loadWidth = 0;   // the faded fill: the whole load
    double systemWidth = 0; // the system's part of it
    double brightWidth = 0; // the applications' part, drawn from the left edge
    double thumbPosition = 0;
};

// For a bar `width` wide; the fills stay within the bar, the thumb follows the limit wherever it is.
Fills fills(double width, double load, double system, double threshold);

// The limit a pointer at `x` sets: a whole percentage from 1 to 100.
double limitAt(double x, double width);

// The pointer counts as over the thumb within half its width and the slop.
bool isOverThumb(double x, double thumbPosition, double thumbWidth, double hoverSlop);

// An accessibility step: the limit moved by `delta`, kept within 1 to 100, not rounded.
double stepped(double limit, double delta);

QString accessibilityLabel(const QString& name);
QString accessibilityValue(double limit, double load, double system);
QString resetActionName(double defaultValue);

} // namespace ThresholdBarGeometry

} // namespace sorv
