/*
 * Drives a CPU threshold bar with window mouse events and with its accessibility actions, and
 * checks what it asks of its host. The fixture plays that host: the bar reads and writes the one
 * limit field, and the callbacks append words to calls, so a test can compare the exact order of
 * sets, drags and releases. Delayed work waits on a manual scheduler that these tests do not
 * advance, so a number that a click brings up is still shown when the test looks.
 */
#include "ui/band/ListThresholdBar.h"

#include "common/ManualClock.h"
#include "common/ManualScheduler.h"
#include "common/RepaintedPicture.h"
#include "panel/PanelCursor.h"
#include "ui/band/ValueFlash.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QGuiApplication>
#include <QImage>
#include <QTest>
#include <QVariantAnimation>

#include <string>
#include <vector>

namespace sorv {
namespace {

using Calls = std::vector<std::string>;

// A CPU bar with a 200-point track at x 50 in a window, driven by the window system's own mouse events.
class ThresholdBarWidget : public ::testing::Test {
protected:
    static constexpr int trackLeft = 50;
    static constexpr int trackTop = 12;

    // The callbacks capture this, so the fixture has to outlive the bar. The bar has the window as
    // its parent, and the window, declared after limit, calls and flash, is destroyed before them.
    ThresholdBarWidget() : flash(delays.function()) {
        ThresholdDrag::Host host{
            [this] { return limit; },
            [this](double value) {
                limit = value;
                calls.push_back("set " + std::to_string(static_cast<int>(value)));
            },
            [this] { calls.push_back("drag"); },
            [this] { calls.push_back("release"); },
        };
        bar = new ListThresholdBar("CPU", host, flash, 80, ListThresholdBar::Style{}, &window);
        window.resize(400, 40);
        bar->setTrackGeometry(QRect(trackLeft, trackTop, 200, 16));
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    // The override cursor belongs to the whole application, so a hover left over from one test
    // would otherwise reach the next.
    ~ThresholdBarWidget() override { PanelCursor::reset(); }

    // Null until the native window exists, which the constructor's show() sees to.
    QWindow* handle() { return window.windowHandle(); }
    // A point on the track's centre line, in the window.
    static QPoint at(int trackX, int dy = 0) { return {trackLeft + trackX, trackTop + 8 + dy}; }

    std::optional<Qt::CursorShape> cursor() const {
        const QCursor* current = QGuiApplication::overrideCursor();
        return current ? std::optional(current->shape()) : std::nullopt;
    }

    test::ManualClock clock;
    test::ManualScheduler delays{clock};
    ValueFlash flash;
    double limit = 60;
    Calls calls;
    QWidget window;
    ListThresholdBar* bar = nullptr;
};

TEST_F(ThresholdBarWidget, EachFrameOfTheFillsRepaintsAllThatTheirEdgesCrossed) {
    // What the window shows: the frames' own repaints, against the bar repainted whole.
    const auto shown = [&] { return test::repaintedPicture(window, bar->geometry()); };
    QVariantAnimation* fill = nullptr;
    // The bar's animations are told apart by their duration.
    for (QVariantAnimation* animation : bar->findChildren<QVariantAnimation*>()) {
        if (animation->duration() == ListThresholdBar::loadAnimationMs) {
            fill = animation;
        }
    }
    ASSERT_NE(fill, nullptr);
    // Two null images compare equal, so without this check the loop below could pass with nothing
    // drawn.
    ASSERT_FALSE(shown().isNull()) << "the window is drawn into an image";
    struct Step {
        double load, system;
    };
    // Percentages: up from empty, down past the thumb, up again.
    for (const Step step : {Step{90, 40}, Step{15, 5}, Step{60, 55}}) {
        bar->setLoad(step.load, step.system, LoadZone::quiet);
        for (const int ms : {0, 20, 70, 150, 230, 300}) {
            fill->setCurrentTime(ms);
            const QImage frame = shown();
            // The first picture holds only what the frame itself repainted. Repainting the whole
            // bar must change nothing; a difference means the frame left a stale strip behind.
            bar->update();
            EXPECT_EQ(frame, shown()) << "load " << step.load << " at " << ms << " ms";
        }
    }
}

TEST_F(ThresholdBarWidget, AClickIsADragOfOneStep) {
    // 101 of 200 is 50.5 percent, which rounds to 51.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, at(101));
    EXPECT_EQ(calls, (Calls{"set 51", "drag", "release"}));
    EXPECT_TRUE(flash.shows()());
}

TEST_F(ThresholdBarWidget, ADragFollowsThePointerAndHoldsTheEndsPastTheBar) {
    QTest::mousePress(handle(), Qt::LeftButton, {}, at(20));
    QTest::mouseMove(handle(), at(60, 15)); // off the bar vertically: the height plays no part
    QTest::mouseMove(handle(), at(330));
    QTest::mouseMove(handle(), at(-45));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, at(-45));
    EXPECT_EQ(calls,
              (Calls{"set 10", "drag", "set 30", "drag", "set 100", "drag", "set 1", "drag", "release"}));
}

TEST_F(ThresholdBarWidget, ADoubleClickEndsAtTheDefaultWhereverItLands) {
    // Both clicks of the pair arrive first, each setting 150 / 200 = 75 percent, and the reset to
    // 80 has the last word.
    QTest::mouseDClick(handle(), Qt::LeftButton, {}, at(150));
    EXPECT_EQ(calls,
              (Calls{"set 75", "drag", "release", "set 75", "drag", "release", "set 80", "drag", "release"}));
    EXPECT_EQ(limit, 80);
}

TEST_F(ThresholdBarWidget, ThePointerOverTheThumbShowsAnOpenHandAndElsewhereAPointingHand) {
    // The thumb reaches 8 points either side, so 92 and 108 are still on it and 109 is not. The
    // height within the track makes no difference.
    limit = 50; // the thumb at track x 100
    struct Case {
        QPoint point;
        Qt::CursorShape shape;
    };
    const Case cases[] = {
        {at(108), Qt::OpenHandCursor},     {at(92, -7), Qt::OpenHandCursor},
        {at(109), Qt::PointingHandCursor}, {at(20, 7), Qt::PointingHandCursor},
        {at(100, 7), Qt::OpenHandCursor},
    };
    for (const Case& c : cases) {
        QTest::mouseMove(handle(), c.point);
        EXPECT_EQ(cursor(), c.shape) << c.point.x() << "," << c.point.y();
        EXPECT_EQ(PanelCursor::owner(), "bar-CPU");
    }
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(bar, &leave);
    EXPECT_EQ(PanelCursor::owner(), std::nullopt);
    EXPECT_EQ(cursor(), std::nullopt);
    EXPECT_TRUE(calls.empty()) << "hovering sets nothing";
}

TEST_F(ThresholdBarWidget, AccessibilityNamesTheLimitReadsTheFiguresAndStepsOrResets) {
    // The bar reads the limit through the host's getter, so assigning the field is enough.
    limit = 80;
    bar->setLoad(45.9, 12.2, LoadZone::orange);
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->role(), QAccessible::Slider);
    EXPECT_EQ(element->text(QAccessible::Name), "CPU limit");
    EXPECT_EQ(element->text(QAccessible::Value), "80 percent, load 45 percent, system 12 percent");
    QAccessibleActionInterface* actions = element->actionInterface();
    ASSERT_NE(actions, nullptr);
    EXPECT_TRUE(actions->actionNames().contains("Reset to 80 percent"));

    // A step is 5 and is held to the range: 98 + 5 stops at 100, and below 3 - 5 stops at 1.
    limit = 98;
    actions->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_EQ(limit, 100);
    limit = 3;
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(limit, 1);
    EXPECT_EQ(calls, (Calls{"set 100", "set 1"})) << "steps neither drag nor release";
    EXPECT_FALSE(flash.shows()());

    calls.clear();
    actions->doAction("Reset to 80 percent");
    EXPECT_EQ(calls, (Calls{"set 80", "drag", "release"}));
    EXPECT_TRUE(flash.shows()());
}

} // namespace
} // namespace sorv
