#pragma once

#include <QPoint>
#include <QPointF>
#include <QWidget>

#include <optional>

namespace sorv {

// The invisible strip at the top of the panel card by which the user moves the panel. The window system
// runs the move where it can; elsewhere the strip moves the window itself until the button is released.
class WindowDragArea : public QWidget {
    Q_OBJECT
public:
    explicit WindowDragArea(QWidget* parent = nullptr);

    // A move of the window's own, under way because the window system would not run one.
    bool isMovingWindow() const { return moveStart_.has_value(); }

signals:
    // The user took the strip: the moves that follow are the user's, not the window manager's.
    void pressed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    struct MoveStart {
        QPointF pointer; // global
        QPoint window;
    };
    std::optional<MoveStart> moveStart_;
};

} // namespace sorv
