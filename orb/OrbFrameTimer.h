#pragma once

#include <QObject>
#include <QTimer>

class QWidget;

namespace sorv {

// Asks a view for a new picture on every frame of its screen while the view is shown and wants frames.
class OrbFrameTimer : public QObject {
    Q_OBJECT
public:
    explicit OrbFrameTimer(QWidget* view);

    // Whether the view has anything to move (on a fixed clock it may not); true until told otherwise.
    void setWanted(bool wanted);
    bool isRunning() const { return timer_.isActive(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Starts at the screen's current refresh rate, or stops.
    void refresh();

    QWidget* view_;
    QTimer timer_;
    bool wanted_ = true;
};

} // namespace sorv
