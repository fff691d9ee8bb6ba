/*
 * Holds the shared system clock, made on the first call.
 */
#include "support/Clock.h"

namespace sorv {

const SystemClock& SystemClock::shared() {
    static const SystemClock clock;
    return clock;
}

} // namespace sorv
