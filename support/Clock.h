#pragma once

#include <chrono>

namespace sorv {

using MonoTime = std::chrono::steady_clock::time_point;
using WallTime = std::chrono::system_clock::time_point;
using Seconds = std::chrono::duration<double>;

// Intervals are measured on the monotonic clock, so that a wall clock set back never yields a
// negative interval; the wall clock is kept for what is stored as a date (history minutes).
class Clock {
public:
    virtual ~Clock() = default;
    virtual MonoTime monotonicNow() const = 0;
    virtual WallTime wallNow() const = 0;
};

class SystemClock final : public Clock {
public:
    MonoTime monotonicNow() const override { return std::chrono::steady_clock::now(); }
    WallTime wallNow() const override { return std::chrono::system_clock::now(); }
    static const SystemClock& shared();
};

inline double secondsBetween(MonoTime from, MonoTime to) {
    return Seconds(to - from).count();
}

} // namespace sorv
