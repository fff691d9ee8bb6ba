/*
 * Stops the caret's blinking after a quiet period by setting the application-wide flash time to
 * zero. An event filter on the field restores the desktop's value at each activity and schedules a
 * new stop; losing focus restores it too and cancels the pending stop through the generation
 * counter.
 */
#include "ui/search/CaretBlinkTimeout.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTimer>

namespace sorv {

CaretBlinkTimeout::CaretBlinkTimeout(QLineEdit* field, Schedule schedule)
    : QObject(field), field_(field), schedule_(std::move(schedule)) {
    // Called for its effect: it fixes the desktop's value before this object can change the
    // setting.
    desktopFlashTime();
    if (!schedule_) {
        schedule_ = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    field_->installEventFilter(this);
    // A field focused already sends no `FocusIn`, so its first period starts here.
    if (field_->hasFocus()) {
        noteActivity();
    }
}

CaretBlinkTimeout::~CaretBlinkTimeout() {
    // The setting belongs to the application and would otherwise stay at zero after the field is
    // gone.
    restoreBlinking();
}

int CaretBlinkTimeout::desktopFlashTime() {
    // Read before the first field could have set it to zero.
    static const int desktop = QGuiApplication::styleHints()->cursorFlashTime();
    return desktop;
}

bool CaretBlinkTimeout::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_) {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::InputMethod:
        case QEvent::FocusIn:
            noteActivity();
            break;
        case QEvent::FocusOut:
            // Other fields blink as the desktop says; a stop still waiting must not reach them.
            ++generation_;
            restoreBlinking();
            break;
        default:
            break;
        }
    }
    // The base answers false, so the field still handles the event itself.
    return QObject::eventFilter(watched, event);
}

void CaretBlinkTimeout::restoreBlinking() {
    // Compared first, so typing does not set an unchanged value at every key.
    if (QGuiApplication::styleHints()->cursorFlashTime() != desktopFlashTime()) {
        QApplication::setCursorFlashTime(desktopFlashTime());
    }
}

void CaretBlinkTimeout::noteActivity() {
    restoreBlinking();
    const std::uint64_t generation = ++generation_;
    schedule_(timeout, [self = QPointer(this), generation] {
        if (self && self->generation_ == generation && self->field_->hasFocus()) {
            // Zero flash time leaves the caret drawn.
            QApplication::setCursorFlashTime(0);
        }
    });
}

} // namespace sorv
