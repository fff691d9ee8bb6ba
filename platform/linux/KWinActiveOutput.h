#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace sorv::platform {

// KWin's word on which of the compositor's outputs is active: the one that holds the pointer, by KWin's
// default. Asked over the session bus without ever waiting on KWin, and given up soon: a click waits for it.
class KWinActiveOutput final : public QObject {
    Q_OBJECT
public:
    using Schedule = std::function<void(std::chrono::milliseconds, std::function<void()>)>;
    // Long enough for a KWin under load, short enough that a click on the tray still opens the panel at once.
    static constexpr std::chrono::milliseconds patience{200};

    // `schedule` runs the giving up (a QTimer when none is given).
    explicit KWinActiveOutput(QDBusConnection bus, Schedule schedule = {}, QObject* parent = nullptr);
    ~KWinActiveOutput() override;
    KWinActiveOutput(const KWinActiveOutput&) = delete;
    KWinActiveOutput& operator=(const KWinActiveOutput&) = delete;

    // Runs `answer` once: with the output's name, or with nothing where KWin is not there, answers with an
    // error or an empty name, or has not answered within `patience`. Never before this returns.
    void ask(std::function<void(std::optional<QString>)> answer);

private:
    QDBusConnection bus_;
    Schedule schedule_;
};

} // namespace sorv::platform
