#pragma once

#include "orb/OrbLayerMode.h"

#include <QEvent>

#include <optional>

class QWidget;

namespace sorv {

// Two settings that a view hands down to every orb view inside it. A view reads each of them from itself
// or its nearest enclosing view that sets it, each independently of the other, and gets the default when
// none does. After a change, the setter and every view inside it receive orbEnvironmentChangeEvent().

// A fixed time, in seconds since the reference date, that the moving parts draw instead of now; none by
// default.
std::optional<double> orbClock(const QWidget* view);
// Sets the fixed time for `view` and what it holds; none sets it back to the running clock there.
void setOrbClock(QWidget* view, std::optional<double> clock);

// Which layers the orb views draw; full by default.
OrbLayerMode orbLayerMode(const QWidget* view);
void setOrbLayerMode(QWidget* view, OrbLayerMode mode);

QEvent::Type orbEnvironmentChangeEvent();

// Seconds since 1 January 2001 00:00:00 UTC, the scale every motion of the orb is computed on.
double secondsSinceReferenceDate();

// The time a moving part draws: the fixed clock when there is one, else now.
inline double orbTime(const std::optional<double>& orbClock) {
    return orbClock ? *orbClock : secondsSinceReferenceDate();
}

} // namespace sorv
