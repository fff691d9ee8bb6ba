#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace sorv {

// Asks a view for a new picture on every frame of its screen while it runs.
class OrbFrameTimer : public QObject {
    Q_OBJECT
public:
    explicit OrbFrameTimer(QWidget* view);

    // Starts at the screen's current refresh rate, or stops.
    void setRunning(bool running);
    bool isRunning() const { return timer_.isActive(); }

private:
    QWidget* view_;
    QTimer timer_;
};

} // namespace sorv
