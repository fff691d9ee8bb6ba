/*
 * Turns termination signals into plain calls from the event loop: blocked for normal delivery,
 * they collect in a signalfd, and a socket notifier has them read and passed to the handler. A
 * thread started before block() could still take a signal with its default action.
 */
#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <csignal>
#include <pthread.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace sorv {

namespace {
sigset_t terminationSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGHUP);
    return set;
}
} // namespace

void TerminationSignals::block() {
    const sigset_t set = terminationSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void(int)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {
    // An ignored signal never reaches a signalfd, so the signals stay blocked rather than ignored.
    const sigset_t set = terminationSet();
    fd_ = ::signalfd(-1, &set, SFD_NONBLOCK | SFD_CLOEXEC);
    if (fd_ < 0) {
        return;
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { readPending(); });
}

TerminationSignals::~TerminationSignals() {
    // The notifier goes first, so that the event loop no longer watches the descriptor when it is
    // closed.
    notifier_.reset();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void TerminationSignals::readPending() {
    signalfd_siginfo info{};
    // One activation may stand for several signals, so this reads until the non-blocking
    // descriptor has no more.
    while (::read(fd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info)) {
        if (handler_) {
            handler_(static_cast<int>(info.ssi_signo));
        }
    }
}

} // namespace sorv
