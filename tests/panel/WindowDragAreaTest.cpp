#include "panel/WindowDragArea.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMouseEvent>
#include <QTest>

namespace sorv {
namespace {

// Counts the window's moves, as the panel's controller hears of them.
class MoveCounter : public QObject {
public:
    int moves = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            ++moves;
        }
        return false;
    }
};

void send(QWidget* target, QEvent::Type type, QPoint global) {
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButtons buttons = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, target->mapFromGlobal(QPointF(global)), QPointF(global), button, buttons,
                      Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

TEST(WindowDragArea, APressOnTheStripMovesTheWindowWithThePointer) {
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.setGeometry(200, 150, 354, 404);
    auto* strip = new WindowDragArea(&window);
    strip->setGeometry(12, 12, 330, 10);
    window.show(); // never activated: the first click already drags
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    MoveCounter counter;
    window.installEventFilter(&counter);
    EXPECT_EQ(strip->cursor().shape(), Qt::OpenHandCursor);

    const QPoint start = window.pos();
    const QPoint grip = strip->mapToGlobal(QPoint(40, 5));
    send(strip, QEvent::MouseButtonPress, grip);
    // Where the window system runs the move itself (not here), the strip has nothing more to do.
    ASSERT_TRUE(strip->isMovingWindow());
    EXPECT_EQ(strip->cursor().shape(), Qt::ClosedHandCursor);

    send(strip, QEvent::MouseMove, grip + QPoint(30, 40));
    send(strip, QEvent::MouseMove, grip + QPoint(-25, 60));
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.pos() == start + QPoint(-25, 60); }));
    send(strip, QEvent::MouseButtonRelease, grip + QPoint(-25, 60));
    EXPECT_FALSE(strip->isMovingWindow());
    EXPECT_EQ(strip->cursor().shape(), Qt::OpenHandCursor);
    EXPECT_GE(counter.moves, 1);

    // Moves without a press are not drags.
    send(strip, QEvent::MouseMove, grip + QPoint(100, 100));
    QApplication::processEvents();
    EXPECT_EQ(window.pos(), start + QPoint(-25, 60));
}

} // namespace
} // namespace sorv
