#pragma once

#include "support/Clock.h"

#include <QAnimationDriver>
#include <QBasicTimer>

#include <chrono>
#include <optional>

namespace sorv {

// Steps every animation of the program, in place of Qt's steady 60 frames a second. Each frame wakes the
// program and repaints what moved, and the wake-up is most of a frame's cost; so what moves by itself (rows
// reordered by a tick, a bar following the load) runs at 20 frames a second, and what answers the hand
// runs at 60: for a second after any key, click, wheel turn or pointer move. Durations are kept either
// way, as animations follow the clock, not the frame count: a row's 0.3 s move takes six frames when it
// moves by itself. Installed once, for the program's life.
class FrameClock final : public QAnimationDriver {
public:
    static constexpr std::chrono::milliseconds handInterval{16};
    static constexpr std::chrono::milliseconds ownInterval{50};
    static constexpr std::chrono::milliseconds handSpan{1000};

    // The time between frames, given how long ago the user last touched the program (never: nothing).
    static std::chrono::milliseconds intervalFor(std::optional<std::chrono::milliseconds> sinceInput);

    explicit FrameClock(const Clock& clock = SystemClock::shared(), QObject* parent = nullptr);
    ~FrameClock() override;

    std::chrono::milliseconds interval() const;
    qint64 elapsed() const override;

protected:
    void start() override;
    void stop() override;
    void timerEvent(QTimerEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void schedule();

    const Clock& clock_;
    MonoTime startedAt_;
    std::optional<MonoTime> inputAt_;
    QBasicTimer timer_;
    std::chrono::milliseconds scheduled_{0};
};

} // namespace sorv
