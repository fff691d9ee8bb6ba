#pragma once

#include "support/AnalyticsProperties.h"
#include "support/Clock.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QObject;

namespace sorv {

// Notices when the main thread stops answering: a thread of its own pings the main thread once a
// second and reports "app_hang" once a ping has waited 2 s, then "app_hang_ended" when the main
// thread answers. Construct and destroy on the main thread.
class HangWatchdog {
public:
    enum class State { idle, waiting, hung };

    static constexpr const char* threadName = "sorv.hang-watchdog";

    HangWatchdog(EventSink& sink, std::function<void()> flush, const Clock& clock);
    ~HangWatchdog();
    HangWatchdog(const HangWatchdog&) = delete;
    HangWatchdog& operator=(const HangWatchdog&) = delete;

    // The process's watchdog, reporting to the shared analytics client; further calls do nothing.
    static void start();

    // Starts the one-second ticks on the watchdog's thread; while they run, a further call does nothing.
    void startTimer();
    void stopTimer();
    // One tick: posts a ping to the main thread, or reports a ping that has waited too long.
    void tick();
    State state() const;

private:
    void answer();
    void run();

    EventSink& sink_;
    const std::function<void()> flush_;
    const Clock& clock_;
    std::unique_ptr<QObject> mainThread_; // pings are answered in its thread; pending ones die with it

    mutable std::mutex mutex_; // guards the two times
    std::optional<MonoTime> pingSentAt_;
    std::optional<MonoTime> hangReportedAt_;

    std::mutex threadMutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace sorv
