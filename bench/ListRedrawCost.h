#pragma once

#include <cstddef>

namespace sorv {
class FrameClock;
}

namespace sorv::bench {

// What the open panel spends on showing one tick's new rows: the merge, the rows' moves and cross-fades
// and every frame they paint, with no sampling and no other process's work in the figure.
struct ListRedrawCost {
    std::size_t ticks = 0;
    // Medians per tick: with frames on the program's frame clock, as the panel runs, so that every frame
    // wakes the program; and with the same frames stepped one after the other, which leaves the drawing work
    // alone.
    double onTimerCpuMs = 0;
    double steppedCpuMs = 0;
    double framesPerTick = 0; // repaints of the panel's window
    double paintsPerTick = 0; // paint events delivered to its widgets
    // On the program's frame clock, the median over ticks of the most places one row took while the tick's
    // 0.3 s move ran: each is a frame drawn with the row somewhere new.
    double moveFrames = 0;
    double refreshRate = 0; // the screen's, which sets the frame clock's pace
};

// Ten search results whose figures, and so their order, change at every tick, published `ticks` times,
// each given the time for its animations to end; the search field unfocused. The same seeded figures at every
// run, to compare changes with.
// `frames` is the program's frame clock: it runs the timed ticks and makes way for the stepped ones.
ListRedrawCost measureListRedraw(int ticks, FrameClock& frames);

} // namespace sorv::bench
