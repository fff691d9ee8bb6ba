/*
 * Asks KWin for the active output's name without blocking, and limits the wait with a timer of its
 * own. Each ask() starts a D-Bus call and a scheduled timeout that share one callback, and the
 * first to finish uses it up.
 */
#include "platform/linux/KWinActiveOutput.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QTimer>

#include <memory>
#include <utility>

namespace sorv::platform {

KWinActiveOutput::KWinActiveOutput(QDBusConnection bus, Schedule schedule, QObject* parent)
    : QObject(parent), bus_(std::move(bus)), schedule_(std::move(schedule)) {
    if (!schedule_) {
        // With this object as its context, the timer does not fire once the object is gone.
        schedule_ = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
}

KWinActiveOutput::~KWinActiveOutput() = default;

void KWinActiveOutput::ask(std::function<void(std::optional<QString>)> answer) {
    // Whichever comes first, the reply or the end of patience, answers; the other finds it done.
    auto pending = std::make_shared<std::function<void(std::optional<QString>)>>(std::move(answer));
    const auto settle = [pending](std::optional<QString> name) {
        if (*pending) {
            // Emptied before the call, so that the callback cannot run twice even if it leads back
            // here.
            const auto once = std::exchange(*pending, nullptr);
            once(std::move(name));
        }
    };
    const QDBusMessage call =
        QDBusMessage::createMethodCall(QStringLiteral("org.kde.KWin"), QStringLiteral("/KWin"),
                                       QStringLiteral("org.kde.KWin"), QStringLiteral("activeOutputName"));
    // QtDBus's own timeout only frees the call; `patience` decides.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call), this);
    // The watcher is a child of this object, so destroying the object drops a reply still under
    // way.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [settle](QDBusPendingCallWatcher* finished) {
        const QDBusPendingReply<QString> reply = *finished;
        finished->deleteLater();
        if (reply.isError() || reply.value().isEmpty()) {
            settle(std::nullopt);
        } else {
            settle(reply.value());
        }
    });
    schedule_(patience, [settle] { settle(std::nullopt); });
}

} // namespace sorv::platform
