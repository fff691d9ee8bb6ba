#include "app/HangWatchdog.h"

#include "analytics/AnalyticsClient.h"

#include <QCoreApplication>
#include <QObject>

#include <pthread.h>

#include <cmath>
#include <string>

namespace sorv {

namespace {

constexpr double hangThreshold = 2.0;
constexpr auto tickInterval = std::chrono::seconds(1);

std::int64_t truncated(double value) {
    return static_cast<std::int64_t>(std::trunc(value));
}

std::unique_ptr<HangWatchdog>& sharedWatchdog() {
    static std::unique_ptr<HangWatchdog> watchdog;
    return watchdog;
}

} // namespace

HangWatchdog::HangWatchdog(EventSink& sink, std::function<void()> flush, const Clock& clock)
    : sink_(sink), flush_(std::move(flush)), clock_(clock), mainThread_(std::make_unique<QObject>()) {}

HangWatchdog::~HangWatchdog() {
    stopTimer();
    mainThread_.reset();
}

void HangWatchdog::start() {
    // The client first, so that it outlives the watchdog at exit.
    AnalyticsClient& client = AnalyticsClient::shared();
    auto& watchdog = sharedWatchdog();
    if (watchdog) {
        return;
    }
    watchdog = std::make_unique<HangWatchdog>(
        client, [&client] { client.flush(); }, SystemClock::shared());
    watchdog->startTimer();
    // Its thread must not post to an application object that is going away.
    qAddPostRoutine([] {
        if (auto& shared = sharedWatchdog()) {
            shared->stopTimer();
        }
    });
}

void HangWatchdog::startTimer() {
    if (thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(threadMutex_);
        stopping_ = false;
    }
    thread_ = std::thread([this] { run(); });
}

void HangWatchdog::stopTimer() {
    if (!thread_.joinable()) {
        return;
    }
    {
        const std::lock_guard lock(threadMutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    thread_.join();
}

void HangWatchdog::run() {
    // The kernel keeps 15 characters of a thread's name.
    pthread_setname_np(pthread_self(), std::string(threadName).substr(0, 15).c_str());
    std::unique_lock lock(threadMutex_);
    MonoTime next = clock_.monotonicNow() + tickInterval;
    while (!wake_.wait_until(lock, next, [this] { return stopping_; })) {
        lock.unlock();
        tick();
        lock.lock();
        // Counted from after the tick, so that two ticks apart are always at least whole seconds
        // apart: a ping blocked from one tick to the second after it has surely waited 2 s.
        next = clock_.monotonicNow() + tickInterval;
    }
}

void HangWatchdog::tick() {
    const MonoTime now = clock_.monotonicNow();
    std::unique_lock lock(mutex_);
    if (!pingSentAt_) {
        pingSentAt_ = now;
        lock.unlock();
        QMetaObject::invokeMethod(
            mainThread_.get(), [this] { answer(); }, Qt::QueuedConnection);
        return;
    }
    const double elapsed = secondsBetween(*pingSentAt_, now);
    if (elapsed >= hangThreshold && !hangReportedAt_) {
        hangReportedAt_ = now;
        lock.unlock();
        sink_.capture("app_hang", {{"hang_seconds", truncated(elapsed)}});
        flush_();
    }
}

void HangWatchdog::answer() {
    std::optional<MonoTime> reportedAt;
    {
        const std::lock_guard lock(mutex_);
        pingSentAt_.reset();
        reportedAt = std::exchange(hangReportedAt_, std::nullopt);
    }
    if (reportedAt) {
        const double seconds = secondsBetween(*reportedAt, clock_.monotonicNow()) + hangThreshold;
        sink_.capture("app_hang_ended", {{"hang_seconds", truncated(seconds)}});
    }
}

HangWatchdog::State HangWatchdog::state() const {
    const std::lock_guard lock(mutex_);
    if (!pingSentAt_) {
        return State::idle;
    }
    return hangReportedAt_ ? State::hung : State::waiting;
}

} // namespace sorv
