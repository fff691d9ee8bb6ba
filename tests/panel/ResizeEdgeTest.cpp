/*
 * Drives the strip that resizes the panel with hand-made mouse, enter and leave events and through
 * its accessibility actions. The fixture lays a ResizeEdge along the bottom of a small window, and
 * listeners on isResizing and userHeight write each announcement to heard_ as text, so a whole
 * drag can be compared with one list. A drag is a press, a move of at least one point and a
 * release; it starts from the card's measured height in formHeight and puts its result in
 * userHeight. Nothing here updates formHeight by itself, so the tests set it where the card would
 * have grown.
 */
#include "panel/ResizeEdge.h"

#include "panel/PanelCursor.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <string>
#include <vector>

namespace sorv {
namespace {

class ResizeEdgeTest : public ::testing::Test {
protected:
    ResizeEdgeTest()
        : state_(std::make_shared<platform::UserDefaults>(dir_.filePath("settings.ini").toStdString())) {
        window_.resize(330, 300);
        edge_ = new ResizeEdge(state_, &window_);
        edge_->setGeometry(0, 292, 330, ResizeEdge::stripHeight);
        window_.show();
        // Every published change of the two fields, with the drag's start height at that moment.
        subscriptions_.push_back(state_.isResizing.onAssign([this](bool on) {
            // Reading the start height inside the callback pins down the order of the two: it must
            // be set before resizing is announced as on, and cleared before it is announced as
            // off.
            heard_.push_back(std::string("resizing ") + (on ? "on" : "off") +
                             (edge_->dragStartHeight() ? " with start" : " without start"));
        }));
        subscriptions_.push_back(state_.userHeight.onAssign([this](const std::optional<double>& h) {
            heard_.push_back(h ? "height " + std::to_string(static_cast<int>(*h))
                               : std::string("height absent"));
        }));
    }

    // The override cursor belongs to the whole application, so one left behind by a hover would
    // still be there for the next test.
    ~ResizeEdgeTest() override { PanelCursor::reset(); }

    // A mouse event over the strip at a global height; the pointer may well be outside the strip.
    void mouse(QEvent::Type type, double globalY, Qt::MouseButton button = Qt::LeftButton) {
        const QPointF global(edge_->mapToGlobal(QPointF(100, 4)).x(), globalY);
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(Qt::LeftButton);
        // The event goes straight to the strip, so a local position outside its bounds still
        // reaches it, as it would during a real mouse grab. Following Qt's convention, a move
        // names no button of its own but lists the left one as held, and a release lists none.
        QMouseEvent event(type, edge_->mapFromGlobal(global), global,
                          type == QEvent::MouseMove ? Qt::NoButton : button, buttons, Qt::NoModifier);
        QApplication::sendEvent(edge_, &event);
    }

    double pressY() const { return edge_->mapToGlobal(QPointF(100, 4)).y(); }

    // The order of these members matters: state_ is built from a path in dir_, and window_ goes
    // before state_ does, taking with it the edge that was built on state_. The window owns the
    // edge as its child, so edge_ is a plain pointer that is not deleted here.
    QTemporaryDir dir_;
    PopoverState state_;
    QWidget window_;
    ResizeEdge* edge_;
    std::vector<Subscription> subscriptions_;
    std::vector<std::string> heard_;
};

// Along the top of a card that sits on a bottom bar's icon, the card grows as the pointer goes up.
TEST_F(ResizeEdgeTest, AnEdgeAlongTheTopGrowsTheCardUpwards) {
    edge_->setGrowsUpward(true);
    const struct {
        double translation;
        double height;
    } cases[] = {{-50, 333}, {50, 233}, {-600, 700}};
    // The sign of the pointer's way is turned round: 283 + 50 = 333 for a move up by 50, 283 - 50
    // = 233 for a move down, and 283 + 600 = 883 is cut to the upper limit of 700.
    for (const auto& c : cases) {
        state_.userHeight = std::nullopt;
        state_.formHeight = 283;
        const double y0 = pressY();
        mouse(QEvent::MouseButtonPress, y0);
        mouse(QEvent::MouseMove, y0 + c.translation);
        EXPECT_EQ(state_.userHeight(), c.height) << c.translation;
        mouse(QEvent::MouseButtonRelease, y0 + c.translation);
        EXPECT_FALSE(state_.isResizing()) << c.translation;
    }
}

TEST_F(ResizeEdgeTest, HeightFollowsThePointerFromTheMeasuredHeightWithinTheLimits) {
    struct Case {
        double translation;
        double height;
    };
    // Heights are rounded to whole points, halves upwards: 283 + 50.5 = 333.5 gives 334, 283 -
    // 50.5 = 232.5 gives 233, and 283 + 16.4 = 299.4 gives 299. The limits cut 783 to 700 and -17
    // to 120. A move of exactly 1 already counts as a drag.
    const Case cases[] = {{50.5, 334}, {-50.5, 233}, {500, 700}, {-300, 120}, {1, 284}, {0.4 + 16, 299}};
    for (const Case& c : cases) {
        state_.userHeight = std::nullopt;
        state_.formHeight = 283;
        const double y0 = pressY();
        mouse(QEvent::MouseButtonPress, y0);
        mouse(QEvent::MouseMove, y0 + c.translation);
        EXPECT_EQ(state_.userHeight(), c.height) << c.translation;
        EXPECT_TRUE(state_.isResizing()) << c.translation;
        mouse(QEvent::MouseButtonRelease, y0 + c.translation);
        EXPECT_EQ(state_.userHeight(), c.height) << c.translation;
        EXPECT_FALSE(state_.isResizing()) << c.translation;
        EXPECT_FALSE(edge_->dragStartHeight().has_value()) << c.translation;
    }
}

TEST_F(ResizeEdgeTest, ADragStartsResizingBeforeItsFirstHeightAndEndsWithoutAStartHeight) {
    state_.formHeight = 283;
    const double y0 = pressY();
    mouse(QEvent::MouseButtonPress, y0);
    mouse(QEvent::MouseMove, y0 + 10);
    // The window grows under the pointer while resizing; later readings of the card's height do not move
    // the reference point.
    state_.formHeight = 400;
    // Still counted from the 283 at the start of the drag: 283 + 20 = 303. Counting from the new
    // reading would give 420, and the card would run away from the pointer.
    mouse(QEvent::MouseMove, y0 + 20);
    mouse(QEvent::MouseButtonRelease, y0 + 20);
    EXPECT_EQ(heard_, (std::vector<std::string>{"resizing on with start", "height 293", "height 303",
                                                "resizing off without start"}));

    // The next drag reads the start afresh.
    heard_.clear();
    mouse(QEvent::MouseButtonPress, y0);
    // The start is now the measured 400 and not the user height of 303 left by the first drag: 400
    // - 30 = 370.
    mouse(QEvent::MouseMove, y0 - 30);
    mouse(QEvent::MouseButtonRelease, y0 - 30);
    EXPECT_EQ(heard_, (std::vector<std::string>{"resizing on with start", "height 370",
                                                "resizing off without start"}));
}

TEST_F(ResizeEdgeTest, APointerThatMovesLessThanOnePointIsNoDrag) {
    state_.formHeight = 283;
    const double y0 = pressY();
    mouse(QEvent::MouseButtonPress, y0);
    mouse(QEvent::MouseMove, y0 + 0.6);
    mouse(QEvent::MouseButtonRelease, y0 + 0.6);
    // Not even the start or end of a resize is announced, so a plain click with a slight tremble
    // leaves the state untouched.
    EXPECT_TRUE(heard_.empty()) << ::testing::PrintToString(heard_);
    EXPECT_FALSE(state_.userHeight().has_value());
}

TEST_F(ResizeEdgeTest, ClosingThePanelMidDragEndsTheResize) {
    state_.formHeight = 283;
    const double y0 = pressY();
    mouse(QEvent::MouseButtonPress, y0);
    mouse(QEvent::MouseMove, y0 + 40);
    // No release is sent after this, so hiding the window has to end the drag by itself. The
    // height reached so far stays: 283 + 40 = 323.
    window_.hide();
    EXPECT_FALSE(state_.isResizing());
    EXPECT_FALSE(edge_->dragStartHeight().has_value());
    EXPECT_EQ(state_.userHeight(), 323);
}

TEST_F(ResizeEdgeTest, APressAfterALostReleaseEndsTheOldDragAndStartsAfresh) {
    state_.formHeight = 283;
    const double y0 = pressY();
    mouse(QEvent::MouseButtonPress, y0);
    mouse(QEvent::MouseMove, y0 + 40);
    state_.formHeight = 323; // the card followed
    heard_.clear();

    // The first drag had no release. It must be closed before the new one opens, or listeners
    // would hear two starts and one end. The new drag counts from the measured 323, so a move of
    // 10 gives 333.
    mouse(QEvent::MouseButtonPress, y0);
    mouse(QEvent::MouseMove, y0 + 10);
    mouse(QEvent::MouseButtonRelease, y0 + 10);
    EXPECT_EQ(heard_, (std::vector<std::string>{"resizing off without start", "resizing on with start",
                                                "height 333", "resizing off without start"}));
}

TEST_F(ResizeEdgeTest, ADoubleClickGivesTheHeightBackToTheContent) {
    state_.userHeight = 350;
    heard_.clear();
    const double y0 = pressY();
    for (int round = 0; round < 2; ++round) { // the second with no user height: still published
        // The presses and releases around the double click do not move the pointer, so they must
        // add nothing to the list: one entry per round.
        mouse(QEvent::MouseButtonPress, y0);
        mouse(QEvent::MouseButtonRelease, y0);
        mouse(QEvent::MouseButtonPress, y0);
        mouse(QEvent::MouseButtonDblClick, y0);
        mouse(QEvent::MouseButtonRelease, y0);
    }
    EXPECT_EQ(heard_, (std::vector<std::string>{"height absent", "height absent"}));
    EXPECT_FALSE(state_.userHeight().has_value());
}

TEST_F(ResizeEdgeTest, AccessibilityStepsByTwentyWithinTheLimits) {
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(edge_);
    ASSERT_NE(element, nullptr);
    ASSERT_NE(element->actionInterface(), nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Panel height");
    // With no user height there is no number to report, so the value is a phrase until the first
    // step sets one.
    EXPECT_EQ(element->text(QAccessible::Value), "Follows the content");
    const QStringList actions = element->actionInterface()->actionNames();
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::increaseAction()));
    EXPECT_TRUE(actions.contains(QAccessibleActionInterface::decreaseAction()));

    struct Case {
        std::optional<double> userHeight;
        double formHeight;
        bool increase;
        double result;
        const char* value;
    };
    // A step starts from the user height if there is one and from the measured height otherwise,
    // so 350 with a card of 283 gives 370. The result is rounded and then held within the limits:
    // 283.5 + 20 = 303.5 gives 304, 690 + 20 = 710 gives 700, and 130 - 20 = 110 gives 120.
    const Case cases[] = {
        {std::nullopt, 283, true, 303, "303 points"},   {std::nullopt, 283, false, 263, "263 points"},
        {std::nullopt, 283.5, true, 304, "304 points"}, {350, 283, true, 370, "370 points"},
        {120, 120, false, 120, "120 points"},           {690, 690, true, 700, "700 points"},
        {130, 130, false, 120, "120 points"},
    };
    for (const Case& c : cases) {
        state_.userHeight = c.userHeight;
        state_.formHeight = c.formHeight;
        // Setting the user height above was itself announced, so the list is emptied to leave just
        // what the step publishes. At the limit, where 120 stays 120, the step is still announced
        // once.
        heard_.clear();
        element->actionInterface()->doAction(c.increase ? QAccessibleActionInterface::increaseAction()
                                                        : QAccessibleActionInterface::decreaseAction());
        EXPECT_EQ(state_.userHeight(), c.result);
        EXPECT_EQ(element->text(QAccessible::Value), c.value);
        // Stepping is no resize: the window keeps its size.
        EXPECT_EQ(heard_.size(), 1u);
    }
    state_.userHeight = 350.7;
    // The spoken value drops the fraction, where rounding would say 351.
    EXPECT_EQ(element->text(QAccessible::Value), "350 points");
}

TEST_F(ResizeEdgeTest, HoverShowsTheUpDownCursorAndLeavingGivesBackOnlyItsOwn) {
    QEnterEvent enter(QPointF(5, 4), QPointF(5, 4), edge_->mapToGlobal(QPointF(5, 4)));
    QEvent leave(QEvent::Leave);

    QApplication::sendEvent(edge_, &enter);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeVerCursor);
    EXPECT_EQ(PanelCursor::owner(), std::string(ResizeEdge::cursorOwner));
    QApplication::sendEvent(edge_, &leave);
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);

    QApplication::sendEvent(edge_, &enter);
    // Another owner takes over the cursor while the pointer is still on the strip. The leave that
    // follows must not remove it, because the strip may take back the cursor only while it is the
    // owner.
    PanelCursor::show(QCursor(Qt::SizeHorCursor), "bar-cpu");
    QApplication::sendEvent(edge_, &leave);
    ASSERT_NE(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::SizeHorCursor);
}

} // namespace
} // namespace sorv
