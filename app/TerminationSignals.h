#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace sorv {

// SIGTERM, SIGINT and SIGHUP, delivered on the main thread through a signalfd.
class TerminationSignals final : public QObject {
public:
    // Blocks the three signals for this thread and every thread started after it; call first in main.
    static void block();

    // Calls `handler` with the signal number on the main thread for each signal that arrives.
    explicit TerminationSignals(std::function<void(int)> handler, QObject* parent = nullptr);
    ~TerminationSignals() override;

    bool isValid() const { return fd_ >= 0; }

private:
    void readPending();

    std::function<void(int)> handler_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace sorv
