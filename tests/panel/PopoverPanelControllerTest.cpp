#include "panel/PopoverPanelController.h"

#include "app/PanelContent.h"
#include "common/ChildProcesses.h"
#include "common/EventRecorder.h"
#include "common/MonitorHarness.h"
#include "common/XvfbServer.h"
#include "panel/KeyablePanel.h"
#include "panel/PopoverCanvas.h"
#include "panel/WindowDragArea.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>
#include <QTest>

#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace sorv {
namespace {

using PanelGeometry::ScreenArea;

struct PendingWork {
    std::chrono::milliseconds delay;
    std::function<void()> work;
};

// A controller on a 1440 x 900 screen with its status icon at x 1000 to 1030 in a 25-point bar, a
// pointer the test places, delayed work the test runs, and user-interface reports it records.
class PanelController : public ::testing::Test {
protected:
    PanelController() { makeController(false); }

    // `byFocus`: a Wayland session's controller, for which losing the focus is the click elsewhere;
    // `desktopDisplay`: the X server on which a window takes the clicks on GNOME Shell's desktop.
    void makeController(bool byFocus, const std::string& desktopDisplay = {}) {
        controller.reset();
        PopoverPanelController::Environment env;
        env.outsideClickByFocus = byFocus;
        if (!desktopDisplay.empty()) {
            env.desktopClicks = std::make_unique<DesktopClickCatcher>(desktopDisplay);
            catcher = env.desktopClicks.get();
        }
        env.focusIsSorvs = [this] { return focusIsSorvs; };
        env.defaults = harness.defaults;
        env.views = panelContentViews();
        env.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            pending.push_back({delay, std::move(work)});
        };
        env.screens = [this] { return screens; };
        env.cursorPosition = [this] { return pointer; };
        env.isSearchEditing = [this](const QWidget*) { return searchEditing; };
        env.reportUi = [this](const std::string& element, const AnalyticsProperties& properties) {
            AnalyticsProperties all = properties;
            all["element"] = element;
            events.capture("ui_action", all);
        };
        controller = std::make_unique<PopoverPanelController>(std::move(env));
        controller->setStatusButton([this] { return icon; });
    }

    KeyablePanel& openPanel() {
        controller->open(monitor);
        return *controller->panel();
    }

    PopoverCanvas& canvas() const { return *static_cast<PopoverCanvas*>(controller->panel()->content()); }

    // The user drags the panel away by its strip.
    void drag(QPoint by) {
        KeyablePanel& panel = *controller->panel();
        QTest::mousePress(canvas().dragArea(), Qt::LeftButton);
        panel.move(panel.pos() + by);
        QTest::mouseRelease(canvas().dragArea(), Qt::LeftButton);
    }

    void detach(double cardHeight) {
        drag({-200, 150});
        controller->contentHeightChanged(cardHeight);
        pending.clear();
    }

    void runPending(std::size_t index) {
        ASSERT_LT(index, pending.size());
        EXPECT_EQ(pending[index].delay, std::chrono::milliseconds(550));
        pending[index].work();
    }

    int height() const { return controller->panel()->height(); }
    // The card as the canvas lays it out, and the window it needs: the card and its margin.
    int cardHeight() const { return canvas().cardGeometry().height(); }
    int fittedHeight() const { return cardHeight() + 24; }

    static void sendDeactivation(QWidget& panel) {
        QEvent deactivate(QEvent::WindowDeactivate);
        QCoreApplication::sendEvent(&panel, &deactivate);
    }

    test::MonitorHarness harness;
    ProcessMonitor& monitor = harness.make();
    std::vector<PendingWork> pending;
    test::EventRecorder events;
    QPoint pointer{10, 800};
    QRect icon{1000, 0, 30, 25};
    std::vector<ScreenArea> screens{{QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)}};
    bool searchEditing = false;
    bool focusIsSorvs = false;
    DesktopClickCatcher* catcher = nullptr;
    std::unique_ptr<PopoverPanelController> controller;
};

TEST_F(PanelController, OpeningHangsTheAttachedPanelUnderTheIconAndAnnouncesIt) {
    QSignalSpy opened(controller.get(), &PopoverPanelController::didOpen);
    controller->state().isDetached = true;

    KeyablePanel& panel = openPanel();

    EXPECT_TRUE(controller->isOpen());
    EXPECT_TRUE(panel.isVisible());
    EXPECT_FALSE(controller->state().isDetached());
    EXPECT_EQ(controller->state().openCount(), 1);
    EXPECT_EQ(harness.defaults->integerValue("sorv.popover.openCount"), 1);
    EXPECT_EQ(opened.count(), 1);
    // The card's top edge on the icon's bottom edge, its right edge 34 right of the icon's; the window is
    // the card and its margin, no more.
    EXPECT_GT(cardHeight(), 0);
    EXPECT_EQ(panel.geometry(), QRect(722, 13, 354, fittedHeight()));
    EXPECT_EQ(canvas().cardGeometry(), QRect(12, 12, 330, cardHeight()));
    EXPECT_TRUE(events.events().empty()); // placing the panel is no move of the user's
}

TEST_F(PanelController, ClosingResetsTheSearchAndTheDetachmentAndKeepsTheRest) {
    openPanel();
    PopoverState& state = controller->state();
    state.userHeight = 500.0;
    state.showsHistory = true;
    state.isSearchRevealed = true;
    state.searchQuery = std::string("mail");
    state.requestSearchFocus = true;
    drag({-300, 200});
    ASSERT_TRUE(state.isDetached());

    controller->close();

    EXPECT_FALSE(controller->isOpen());
    EXPECT_FALSE(controller->panel()->isVisible());
    EXPECT_EQ(state.closeGeneration, 1);
    EXPECT_FALSE(state.isDetached());
    EXPECT_FALSE(state.isSearchRevealed());
    EXPECT_EQ(state.searchQuery(), "");
    EXPECT_FALSE(state.requestSearchFocus());
    EXPECT_EQ(state.userHeight(), std::optional(500.0));
    EXPECT_TRUE(state.showsHistory());

    // A panel closed while detached comes back attached, under the icon, at the attached height.
    openPanel();
    EXPECT_EQ(controller->panel()->geometry(), QRect(722, 13, 354, 524));
    EXPECT_FALSE(state.isDetached());
    EXPECT_EQ(state.openCount(), 2);
}

TEST_F(PanelController, AttachedPanelIsTheCardOfTheUserHeightAndItsMargin) {
    KeyablePanel& panel = openPanel();
    const int top = panel.y();
    EXPECT_EQ(height(), fittedHeight());
    for (const double user : {200.0, 500.0, 120.0}) {
        controller->state().userHeight = user;
        EXPECT_EQ(height(), static_cast<int>(user) + 24);
        EXPECT_EQ(panel.y(), top); // the top edge stays
    }
    // Back to the content's own height.
    controller->state().userHeight = std::nullopt;
    EXPECT_LT(cardHeight(), 380);
    EXPECT_EQ(height(), fittedHeight());
    EXPECT_EQ(panel.y(), top);
}

TEST_F(PanelController, AttachedPanelFollowsEveryNewHeightOfTheCardAtOnce) {
    KeyablePanel& panel = openPanel();
    const int top = panel.y();
    // Each frame of the card's own animation reports a height; the window keeps up with each.
    for (const double card : {120.0, 180.5, 260.0, 200.0, 130.0}) {
        controller->contentHeightChanged(card);
        EXPECT_EQ(height(), static_cast<int>(std::lround(card)) + 24);
        EXPECT_EQ(panel.y(), top);
    }
    EXPECT_TRUE(pending.empty());
}

TEST_F(PanelController, UsersFirstMoveDetachesOnceAndFitsTheContent) {
    KeyablePanel& panel = openPanel();
    controller->contentHeightChanged(300);
    EXPECT_EQ(height(), 324);

    drag({-200, 150});
    drag({10, 10});
    drag({-50, 0});

    EXPECT_TRUE(controller->state().isDetached());
    ASSERT_EQ(events.count("ui_action"), 1);
    const AnalyticsProperties detach = events.last("ui_action")->properties;
    EXPECT_EQ(detach, (AnalyticsProperties{{"element", std::string("popover_detach")}}));
    EXPECT_EQ(height(), 324);
    EXPECT_EQ(panel.pos(), QPoint(722 - 240, 13 + 160));
    EXPECT_TRUE(pending.empty());
}

TEST_F(PanelController, DetachedPanelGrowsAtOnceAndShrinksOnlyWhenTheShrinkLasts) {
    openPanel();
    detach(300);
    EXPECT_EQ(height(), 324);

    controller->contentHeightChanged(800);
    EXPECT_EQ(height(), 724);

    controller->contentHeightChanged(300);
    EXPECT_EQ(height(), 724);
    ASSERT_EQ(pending.size(), 1u);
    runPending(0);
    EXPECT_EQ(height(), 324);
}

TEST_F(PanelController, NewReportDuringAShrinkWaitStartsTheWaitAfresh) {
    openPanel();
    detach(800);
    controller->contentHeightChanged(300);
    controller->contentHeightChanged(310);
    ASSERT_EQ(pending.size(), 2u);

    runPending(0); // the first wait was cancelled
    EXPECT_EQ(height(), 724);
    runPending(1);
    EXPECT_EQ(height(), 334);

    // A growth cancels the wait as well.
    controller->contentHeightChanged(300);
    controller->contentHeightChanged(600);
    EXPECT_EQ(height(), 624);
    runPending(2);
    EXPECT_EQ(height(), 624);
}

TEST_F(PanelController, ShrinkOfLessThanHalfAPointIsAppliedAtOnce) {
    openPanel();
    detach(300);
    controller->contentHeightChanged(299.6);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(height(), 324);
}

TEST_F(PanelController, DeferredShrinkAfterReattachingChangesNothing) {
    openPanel();
    detach(800);
    controller->contentHeightChanged(300);
    ASSERT_EQ(pending.size(), 1u);
    controller->close();
    openPanel();
    const int attached = height();
    runPending(0);
    EXPECT_EQ(height(), attached);
    EXPECT_FALSE(controller->state().isDetached());
}

TEST_F(PanelController, WhileTheEdgeIsDraggedThePanelFollowsTheCard) {
    KeyablePanel& panel = openPanel();
    const int top = panel.y();
    PopoverState& state = controller->state();

    state.isResizing = true;
    state.userHeight = 250.0;
    EXPECT_EQ(height(), 274);
    state.userHeight = 400.0;
    EXPECT_EQ(height(), 424);
    state.isResizing = false;
    EXPECT_EQ(height(), 424);
    EXPECT_EQ(panel.y(), top);

    // Detached, a shrink the hand makes waits for nothing.
    detach(300);
    state.isResizing = true;
    controller->contentHeightChanged(450);
    EXPECT_EQ(height(), 474);
    controller->contentHeightChanged(200);
    EXPECT_EQ(height(), 224);
    state.isResizing = false;
    EXPECT_EQ(height(), 224);
    EXPECT_TRUE(pending.empty());
}

TEST_F(PanelController, ResizingAClosedPanelLeavesItsHeight) {
    openPanel();
    controller->close();
    const int closed = height();
    PopoverState& state = controller->state();
    state.isResizing = true;
    EXPECT_EQ(height(), closed);
    state.isResizing = false;
    EXPECT_EQ(height(), closed);
}

TEST_F(PanelController, DeferredShrinkOutlivingTheControllerDoesNothing) {
    openPanel();
    detach(800);
    controller->contentHeightChanged(300);
    ASSERT_EQ(pending.size(), 1u);
    controller.reset();
    runPending(0);
}

TEST_F(PanelController, EscClosesOnlyTheAttachedPanelOutsideTheSearchField) {
    const struct {
        const char* name;
        bool detached;
        bool editing;
        bool closes;
    } cases[] = {
        {"attached", false, false, true},
        {"attached, typing in the search field", false, true, false},
        {"detached", true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyablePanel& panel = openPanel();
        if (c.detached) {
            detach(300);
        }
        searchEditing = c.editing;
        QTest::keyClick(&panel, Qt::Key_Escape);
        EXPECT_EQ(controller->isOpen(), !c.closes);
        EXPECT_EQ(panel.isVisible(), !c.closes);
        controller->close();
    }
}

TEST_F(PanelController, ControlWClosesAttachedAndDetachedPanelsAndNothingElseDoes) {
    const struct {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        bool detached;
        bool closes;
    } cases[] = {
        {"Control+W attached", Qt::ControlModifier, false, true},
        {"Control+W detached", Qt::ControlModifier, true, true},
        {"Control+Shift+W", Qt::ControlModifier | Qt::ShiftModifier, false, false},
        {"Control+Alt+W", Qt::ControlModifier | Qt::AltModifier, true, false},
        {"Control+Meta+W", Qt::ControlModifier | Qt::MetaModifier, false, false},
        {"W alone", Qt::NoModifier, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyablePanel& panel = openPanel();
        if (c.detached) {
            detach(300);
        }
        const std::int64_t generation = controller->state().closeGeneration;
        QTest::keyClick(&panel, Qt::Key_W, c.modifiers);
        EXPECT_EQ(controller->isOpen(), !c.closes);
        EXPECT_EQ(panel.isVisible(), !c.closes);
        // Closing the window runs the whole closing once.
        EXPECT_EQ(controller->state().closeGeneration, generation + (c.closes ? 1 : 0));
        EXPECT_FALSE(controller->state().isDetached() && c.closes);
        if (controller->isOpen()) {
            controller->close();
        }
    }
}

TEST_F(PanelController, LosingTheFocusClosesTheAttachedPanelUnlessThePointerIsOnItOrTheIcon) {
    const struct {
        const char* name;
        QPoint pointer;
        bool detached;
        bool closes;
    } cases[] = {
        {"pointer elsewhere", QPoint(100, 600), false, true},
        {"pointer on the card", QPoint(800, 200), false, false},
        // Below the card but inside the panel's transparent rest.
        {"pointer under the card", QPoint(800, 13 + 12 + 283 + 20), false, true},
        {"pointer on the status icon", QPoint(1010, 10), false, false},
        {"detached panel", QPoint(100, 600), true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyablePanel& panel = openPanel();
        controller->contentHeightChanged(283);
        if (c.detached) {
            detach(283);
            panel.move(722, 13); // back over the same place, still detached
        }
        pointer = c.pointer;
        sendDeactivation(panel);
        EXPECT_TRUE(controller->isOpen()); // decided a moment later
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->isOpen(), !c.closes);
        if (controller->isOpen()) {
            controller->close();
        }
    }
}

// In a Wayland session the pointer's place is stale over everything that is not an X window: only where
// the focus went counts.
TEST_F(PanelController, UnderWaylandLosingTheFocusToAnythingNotSorvsClosesTheAttachedPanel) {
    makeController(true);
    const struct {
        const char* name;
        QPoint pointer;
        bool focusStaysWithSorv;
        bool detached;
        bool closes;
    } cases[] = {
        {"stale pointer on the card", QPoint(800, 200), false, false, true},
        {"stale pointer on the status icon", QPoint(1010, 10), false, false, true},
        {"pointer elsewhere", QPoint(100, 600), false, false, true},
        {"focus on another window of Sorv's", QPoint(100, 600), true, false, false},
        {"detached panel", QPoint(100, 600), false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        KeyablePanel& panel = openPanel();
        controller->contentHeightChanged(283);
        if (c.detached) {
            detach(283);
        }
        pointer = c.pointer;
        focusIsSorvs = c.focusStaysWithSorv;
        sendDeactivation(panel);
        QCoreApplication::processEvents();
        EXPECT_EQ(controller->isOpen(), !c.closes);
        if (controller->isOpen()) {
            controller->close();
        }
    }
}

// The icon's own click, which took the focus on its way, toggles the panel shut before the focus rule
// looks; the rule then leaves it shut rather than deciding anything.
TEST_F(PanelController, UnderWaylandTheIconsOwnClickIsNotAlsoAClickElsewhere) {
    makeController(true);
    KeyablePanel& panel = openPanel();
    sendDeactivation(panel);
    controller->close(); // the icon's click
    QCoreApplication::processEvents();
    EXPECT_FALSE(controller->isOpen());
    openPanel(); // the next click opens it again
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isOpen());
}

// GNOME Shell's desktop is no window: a click on it moves no focus, and reaches only the window Sorv keeps
// under all others while the attached panel is open.
TEST_F(PanelController, UnderGnomeAClickOnTheDesktopClosesTheAttachedPanel) {
    test::XvfbServer server;
    if (!server.isRunning()) {
        GTEST_SKIP() << "no X server for this test: " << server.failure();
    }
    makeController(true, server.display());
    EXPECT_FALSE(catcher->isCovering());

    openPanel();
    ASSERT_TRUE(catcher->isCovering());
    server.pressButton(catcher->window(), 1);
    EXPECT_TRUE(test::waitUntil([&] { return !controller->isOpen(); }));
    EXPECT_FALSE(catcher->isCovering());

    // Dragged away, the panel stays open whatever is clicked, and the desktop is left to itself.
    openPanel();
    controller->contentHeightChanged(283);
    detach(283);
    EXPECT_FALSE(catcher->isCovering());
    EXPECT_TRUE(controller->isOpen());
}

TEST_F(PanelController, OutsideClickDecisionReadsThePointerWhenItRuns) {
    KeyablePanel& panel = openPanel();
    controller->contentHeightChanged(283);
    pointer = QPoint(100, 600);
    sendDeactivation(panel);
    pointer = QPoint(800, 200); // on the card by the time the decision runs
    QCoreApplication::processEvents();
    EXPECT_TRUE(controller->isOpen());
}

TEST_F(PanelController, CursorIsOverContentOnlyOverTheOpenCard) {
    EXPECT_FALSE(controller->cursorIsOverContent()); // never built
    openPanel();
    controller->contentHeightChanged(200);
    const struct {
        QPoint pointer;
        bool over;
    } cases[] = {
        {QPoint(734, 25), true},   // the card's top left corner
        {QPoint(1063, 224), true}, // near its bottom right corner
        {QPoint(900, 260), false}, // in the panel, under the card
        {QPoint(725, 100), false}, // in the left margin
        {QPoint(900, 20), false},  // in the top margin
    };
    for (const auto& c : cases) {
        pointer = c.pointer;
        EXPECT_EQ(controller->cursorIsOverContent(), c.over) << c.pointer.x() << "," << c.pointer.y();
    }
    pointer = QPoint(800, 100);
    controller->close();
    EXPECT_FALSE(controller->cursorIsOverContent());
}

TEST_F(PanelController, DetachedCloseButtonActionClosesThePanel) {
    openPanel();
    detach(300);
    controller->state().onClose();
    EXPECT_FALSE(controller->isOpen());
    EXPECT_FALSE(controller->state().isDetached());
}

// A window manager places a new window where it likes; only a move after the user took the strip detaches.
TEST_F(PanelController, WindowManagersPlacementIsNoUserMove) {
    KeyablePanel& panel = openPanel();
    controller->contentHeightChanged(300);
    panel.move(1086, 20);
    panel.move(700, 13);
    EXPECT_FALSE(controller->state().isDetached());
    EXPECT_EQ(events.count("ui_action"), 0);
    EXPECT_EQ(height(), 324);

    drag({-100, 100});
    EXPECT_TRUE(controller->state().isDetached());
    EXPECT_EQ(events.count("ui_action"), 1);

    // The strip taken during an earlier opening does not carry over.
    controller->close();
    openPanel();
    panel.move(300, 300);
    EXPECT_FALSE(controller->state().isDetached());
    EXPECT_EQ(events.count("ui_action"), 1);
}

// With the bar at the bottom edge, the mirror image: the card sits on the icon and resizes keep the
// panel's bottom edge.
TEST_F(PanelController, BottomBarPanelOpensAboveTheIconAndKeepsItsBottomEdge) {
    screens = {{QRect(0, 0, 1440, 900), QRect(0, 0, 1440, 875)}};
    icon = QRect(1000, 875, 30, 25);
    KeyablePanel& panel = openPanel();
    PopoverState& state = controller->state();
    controller->contentHeightChanged(300);

    EXPECT_TRUE(controller->isAboveIcon());
    EXPECT_EQ(panel.geometry(), QRect(722, 875 + 12 - 324, 354, 324));
    EXPECT_EQ(canvas().cardGeometry().bottom() + 1 + panel.y(), 875);
    pointer = {800, 875 - 150};
    EXPECT_TRUE(controller->cursorIsOverContent());
    pointer = {800, 875 - 310}; // above the card, in the transparent part of the panel
    EXPECT_FALSE(controller->cursorIsOverContent());

    const int bottom = 875 + 12;
    const struct {
        std::optional<double> userHeight;
        bool resizing;
    } cases[] = {{500.0, false}, {550.0, true}, {200.0, true}, {200.0, false}, {std::nullopt, false}};
    for (const auto& c : cases) {
        state.userHeight = c.userHeight;
        state.isResizing = c.resizing;
        if (c.userHeight) {
            EXPECT_EQ(height(), *c.userHeight + 24);
        }
        EXPECT_EQ(height(), fittedHeight());
        EXPECT_EQ(panel.y() + panel.height(), bottom);
        EXPECT_EQ(canvas().cardGeometry().bottom() + 1 + panel.y(), 875);
    }
    EXPECT_EQ(events.count("ui_action"), 0);

    // Dragged away, the card stays where it was dropped and the panel then keeps its top edge.
    controller->contentHeightChanged(300);
    drag({-200, -100});
    EXPECT_TRUE(state.isDetached());
    EXPECT_FALSE(controller->isAboveIcon());
    EXPECT_EQ(panel.geometry(), QRect(522, 875 - 100 - 300 - 12, 354, 324));
    const int top = panel.y();
    controller->contentHeightChanged(400);
    EXPECT_EQ(panel.y(), top);
    EXPECT_EQ(height(), 424);

    // Reopened, it comes back above the icon.
    controller->close();
    openPanel();
    EXPECT_TRUE(controller->isAboveIcon());
    EXPECT_EQ(panel.geometry(), QRect(722, bottom - height(), 354, height()));
    EXPECT_EQ(canvas().cardGeometry().bottom() + 1 + panel.y(), 875);
}

TEST_F(PanelController, HiddenIconPutsTheCardAtTheTopRight) {
    icon = QRect();
    KeyablePanel& panel = openPanel();
    EXPECT_EQ(panel.x() + panel.width() - 12, 1440 - 8);
    EXPECT_EQ(panel.y() + 12, 25 + 4);
}

} // namespace
} // namespace sorv
