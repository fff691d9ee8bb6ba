/*
 * Answers the question for the active output over D-Bus, at once when an output is set; otherwise
 * it keeps the message so that answerWaiting() can reply to it later.
 */
#include "common/FakeKWin.h"

#include <utility>

namespace sorv::test {

namespace {
const QString serviceName = QStringLiteral("org.kde.KWin");
const QString objectPath = QStringLiteral("/KWin");
} // namespace

FakeKWin::FakeKWin(QDBusConnection bus) : bus_(std::move(bus)) {}

FakeKWin::~FakeKWin() {
    if (started_) {
        bus_.unregisterService(serviceName);
        bus_.unregisterObject(objectPath);
    }
}

bool FakeKWin::start() {
    // The object is exported before the name is taken, so whoever sees the name finds the object.
    started_ = bus_.registerObject(objectPath, this, QDBusConnection::ExportAllSlots) &&
               bus_.registerService(serviceName);
    return started_;
}

QString FakeKWin::activeOutputName() {
    ++questions_;
    if (!activeOutput_) {
        // Held, so that the caller is never told the call failed.
        setDelayedReply(true);
        unanswered_.push_back(message());
        return {};
    }
    return *activeOutput_;
}

void FakeKWin::answerWaiting(const QString& name) {
    // Emptying the list first means no question is answered twice.
    for (const QDBusMessage& question : std::exchange(unanswered_, {})) {
        bus_.send(question.createReply(name));
    }
}

} // namespace sorv::test
