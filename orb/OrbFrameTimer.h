#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace sorv {

// Asks a view for a new picture on every frame of its screen while the view is shown, and redraws it at
// once when the orb settings it reads change.
class OrbFrameTimer : public QObject {
    Q_OBJECT
public:
    // Whether a fixed `orbClock` around the view leaves it nothing to redraw between changes.
    enum class OnFixedClock { stops, runs };

    OrbFrameTimer(QWidget* view, OnFixedClock onFixedClock);

    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts at the screen's current refresh rate, or stops.
    void refresh();

    QWidget* view_;
    OnFixedClock onFixedClock_;
    QTimer timer_;
};

} // namespace sorv
