#pragma once

namespace sorv {

// Which way a rotating glow turns on screen.
enum class RotationDirection { clockwise, counterClockwise };

} // namespace sorv
