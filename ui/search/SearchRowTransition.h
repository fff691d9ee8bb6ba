#pragma once

namespace sorv {

// Where the search row stands while it comes in from the top edge of its place below the band: it moves
// down as it fades in, and its place (row and divider) opens with it, so the list moves down in step.
struct SearchRowFrame {
    double slotHeight = 0; // the height the row and its divider take in the column
    double rowOffset = 0;  // added to the row's resting top: a whole row's height above it at the start
    double opacity = 0;
};

namespace SearchRowTransition {
// Control+F reveals the row with a 0.2 s ease-out; a pull and a dismissal do it at once.
constexpr int durationMs = 200;

// `progress` runs from 0 (hidden) to 1 (in place); values outside are held to that range.
SearchRowFrame frame(double progress);
} // namespace SearchRowTransition

} // namespace sorv
