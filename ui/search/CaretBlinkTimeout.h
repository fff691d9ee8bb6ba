#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <functional>

class QLineEdit;

namespace sorv {

// A field's caret blinks for a while after the last key press, click or focus change in it, then stays
// lit, as the text fields of the GNOME desktop do: a panel left open with its search field focused does not
// repaint twice a second for nothing. The blinking is the application's flash time, which this sets to zero
// and back to the desktop's own; only the focused field blinks, so one setting serves every field.
class CaretBlinkTimeout : public QObject {
    Q_OBJECT
public:
    // Runs `work` on the main thread once `delay` has passed.
    using Schedule = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;

    // GTK's default for the same setting.
    static constexpr std::chrono::milliseconds timeout{10'000};

    // Watches `field` and lives as its child. Empty `schedule`: a timer of this object.
    explicit CaretBlinkTimeout(QLineEdit* field, Schedule schedule = {});
    ~CaretBlinkTimeout() override;

    // The desktop's flash time, as it was before any field stopped its caret.
    static int desktopFlashTime();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void noteActivity();
    void restoreBlinking();

    QLineEdit* field_;
    Schedule schedule_;
    // Each activity takes a new generation; a stop acts only under its own.
    std::uint64_t generation_ = 0;
};

} // namespace sorv
