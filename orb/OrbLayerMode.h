#pragma once

namespace sorv {

// Which of its layers an orb draws: all of them, all but the rim rings, or only the rim rings.
enum class OrbLayerMode { full, body, rim };

} // namespace sorv
