#include "ui/band/CoachMark.h"
#include "panel/PanelGeometry.h"
#include "ui/band/BubbleShape.h"
#include "ui/band/CoachMarkBubble.h"
#include "ui/band/CoachMarkPlacement.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

#include <memory>
#include <vector>

namespace sorv {
namespace {

struct PlacementCase {
    const char* name;
    double parentLeft;
    double parentRight;
    double anchorCentre;
    double left;
    double arrowInset;
};

TEST(CoachMarkPlacement, HangsUnderTheAnchorWithItsArrowOnTheCentreAndKeepsInsideTheWindow) {
    const PlacementCase cases[] = {
        {"room on both sides", 300, 630, 400, 380, 20},
        {"pushed in from the right edge", 300, 630, 500, 382, 118},
        {"pushed in from the left edge", 300, 630, 320, 308, 15},
        {"wider than the window", 300, 500, 400, 308, 92},
    };
    for (const PlacementCase& c : cases) {
        const QRectF anchor(c.anchorCentre - 61, 120, 122, 14);
        const QRectF parent(c.parentLeft, 80, c.parentRight - c.parentLeft, 400);
        const CoachMarkPlacement placement = CoachMarkPlacement::below(anchor, parent, QSizeF(240, 80));
        EXPECT_DOUBLE_EQ(placement.frame.left(), c.left) << c.name;
        EXPECT_DOUBLE_EQ(placement.arrowInset, c.arrowInset) << c.name;
        // The arrow's tip sits 3 points under the anchor; the bubble keeps its size.
        EXPECT_DOUBLE_EQ(placement.frame.top(), 137) << c.name;
        EXPECT_EQ(placement.frame.size(), QSizeF(240, 80)) << c.name;
    }
}

// The panel as it opens by the status icon, the CPU bar in its card, and the tip pointing at the bar:
// whatever the tray's place, the tip (with the margin of its shadow) stays inside the screen's usable area
// and off the icon, so that the icon's next click reaches it.
TEST(CoachMarkPlacement, TipByThePanelStaysInsideTheUsableAreaAndOffTheIcon) {
    using PanelGeometry::ScreenArea;
    const ScreenArea wide{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 800)};
    const ScreenArea topStrut{QRect(0, 0, 1280, 800), QRect(0, 24, 1280, 776)};
    const ScreenArea bottomStrut{QRect(0, 0, 1280, 800), QRect(0, 0, 1280, 776)};
    const ScreenArea small{QRect(0, 0, 400, 220), QRect(0, 0, 400, 220)};
    const struct {
        const char* name;
        ScreenArea screen;
        QRect icon;
        bool above;
    } cases[] = {
        {"top tray at the right edge", wide, QRect(1257, 1, 22, 22), false},
        {"top tray at the right edge, with its strut", topStrut, QRect(1257, 1, 22, 22), false},
        {"bottom tray at the right edge", wide, QRect(1257, 777, 22, 22), true},
        {"bottom tray at the right edge, with its strut", bottomStrut, QRect(1257, 777, 22, 22), true},
        {"top tray at the left edge", wide, QRect(0, 1, 22, 22), false},
        {"bottom tray at the left edge", bottomStrut, QRect(2, 777, 22, 22), true},
        {"small screen, bottom tray", small, QRect(377, 197, 22, 22), true},
        {"small screen, top tray", small, QRect(377, 1, 22, 22), false},
    };
    const QSize panelSize(354, 141);
    const double cardHeight = 117;
    const QSizeF bubble(240, 101);
    const double shadow = 10;
    for (const auto& c : cases) {
        const std::vector<ScreenArea> screens{c.screen};
        const QPoint origin = PanelGeometry::anchorOrigin(c.icon, screens, panelSize).value();
        const QRect panel(origin, panelSize);
        ASSERT_EQ(PanelGeometry::opensAbove(c.icon, screens), c.above) << c.name;
        const QRectF card = PanelGeometry::cardRect(panel, cardHeight, c.above);
        const QRectF bar(card.left() + 196, card.top() + 38, 122, 14);
        const PanelGeometry::TipRoom room = PanelGeometry::tipRoom(c.icon, screens, panel, c.above);
        const CoachMarkPlacement tip =
            CoachMarkPlacement::place(bar, QRectF(panel), bubble, {QRectF(room.area), room.above}, shadow);
        const QRectF window = tip.frame.adjusted(-shadow, -shadow, shadow, shadow);

        EXPECT_TRUE(QRectF(c.screen.available).contains(window)) << c.name;
        EXPECT_FALSE(window.intersects(QRectF(c.icon))) << c.name;
        EXPECT_EQ(tip.frame.size(), bubble) << c.name;
        // It mirrors the panel: above the bar where the panel opened above the icon.
        EXPECT_EQ(tip.above, c.above) << c.name;
        if (c.screen.geometry.height() > 400) {
            EXPECT_DOUBLE_EQ(c.above ? tip.frame.bottom() : tip.frame.top(),
                             c.above ? bar.top() - 3 : bar.bottom() + 3)
                << c.name;
        }
        // The arrow stays on the bubble and, where nothing pushed the bubble past it, on the bar's centre.
        EXPECT_GE(tip.arrowInset, 15) << c.name;
        EXPECT_LE(tip.arrowInset, bubble.width() - 15) << c.name;
        if (tip.arrowInset > 15 && tip.arrowInset < bubble.width() - 15) {
            EXPECT_DOUBLE_EQ(tip.frame.left() + tip.arrowInset, bar.center().x()) << c.name;
        }
    }
}

TEST(BubbleShape, ArrowOnTheBottomEdgePointsDown) {
    const QPainterPath outline =
        BubbleShape::path(QRectF(0, 0, 240, 80), 118, 7, 8, BubbleShape::ArrowEdge::bottom);
    EXPECT_TRUE(outline.contains(QPointF(118, 78.5)));
    EXPECT_FALSE(outline.contains(QPointF(110, 76)));
    EXPECT_TRUE(outline.contains(QPointF(20, 3)));
    EXPECT_FALSE(outline.contains(QPointF(20, 77)));
    EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 240, 80));
}

TEST(BubbleShape, IsARoundedBodyWithAnArrowOnItsTopEdge) {
    const QPainterPath outline = BubbleShape::path(QRectF(0, 0, 240, 80), 118);
    // The arrow: its tip at the top, its base 14 points wide on the body's top edge.
    EXPECT_TRUE(outline.contains(QPointF(118, 1.5)));
    EXPECT_TRUE(outline.contains(QPointF(112, 6.8)));
    EXPECT_FALSE(outline.contains(QPointF(110, 4)));
    EXPECT_FALSE(outline.contains(QPointF(126, 4)));
    EXPECT_FALSE(outline.contains(QPointF(20, 3)));
    // The body, with rounded corners.
    EXPECT_TRUE(outline.contains(QPointF(120, 40)));
    EXPECT_TRUE(outline.contains(QPointF(1, 40)));
    EXPECT_FALSE(outline.contains(QPointF(0.5, 7.5)));
    EXPECT_FALSE(outline.contains(QPointF(239.5, 79.5)));
    EXPECT_EQ(outline.boundingRect(), QRectF(0, 0, 240, 80));
}

// A panel-like window at (300, 200), 330 wide, holding a field that has the focus and, under it, a
// 122-point bar that carries the coach mark; the tip is a wrapping text and a button.
class CoachMarkInWindow : public ::testing::Test {
protected:
    CoachMarkInWindow() {
        window = std::make_unique<QWidget>(nullptr, Qt::Tool | Qt::FramelessWindowHint);
        window->setGeometry(300, 200, 330, 160);
        field = new QLineEdit(window.get());
        field->setGeometry(10, 10, 200, 20);
        bar = new QWidget(window.get());
        bar->setGeometry(198, 60, 122, 14);
        mark = new CoachMark(bar, [this] {
            ++built;
            auto* tip = new QWidget;
            tip->setObjectName(QString::number(built));
            auto* layout = new QVBoxLayout(tip);
            layout->setContentsMargins(0, 0, 0, 0);
            auto* text =
                new QLabel(QStringLiteral("Bright – your apps, safe to pause or quit. Faded – system "
                                          "work, kept out of the list so nothing vital gets killed"));
            text->setWordWrap(true);
            layout->addWidget(text);
            auto* button = new QPushButton(QStringLiteral("Don't show again"));
            QObject::connect(button, &QPushButton::clicked, [this] { mark->setPresented(false); });
            layout->addWidget(button);
            return tip;
        });
        window->show();
        window->activateWindow();
        field->setFocus();
        QApplication::processEvents();
    }

    // One turn of the event loop: the coach mark decides.
    static void turn() { QApplication::processEvents(); }

    std::unique_ptr<QWidget> window;
    QLineEdit* field = nullptr;
    QWidget* bar = nullptr;
    CoachMark* mark = nullptr;
    int built = 0;
};

TEST_F(CoachMarkInWindow, ShowsOneTurnLaterUnderTheMarkedWidgetAsAChildWindowThatTakesNoFocus) {
    mark->setPresented(true);
    EXPECT_EQ(mark->bubble(), nullptr);
    turn();
    ASSERT_NE(mark->bubble(), nullptr);
    CoachMarkBubble& bubble = *mark->bubble();
    EXPECT_TRUE(bubble.isVisible());
    EXPECT_TRUE(bubble.isWindow());
    EXPECT_TRUE(bubble.windowFlags().testFlag(Qt::WindowDoesNotAcceptFocus));
    ASSERT_NE(bubble.windowHandle(), nullptr);
    EXPECT_EQ(bubble.windowHandle()->transientParent(), window->windowHandle());

    // The bar's centre is at 300 + 259 = 559: the bubble is pushed in 8 points from the window's right
    // edge at 630, its arrow still on the centre, its top 3 points under the bar.
    EXPECT_EQ(bubble.geometry().topLeft(), QPoint(382, 277));
    EXPECT_EQ(bubble.width(), 240);
    EXPECT_DOUBLE_EQ(bubble.arrowInset(), 559 - 382);
    // The wrapping text sets the height: taller than two lines of it and the button.
    EXPECT_GT(bubble.height(), 27 + 2 * bubble.fontMetrics().height());
    ASSERT_NE(bubble.content(), nullptr);
    EXPECT_EQ(bubble.content()->geometry(), QRect(10, 17, 220, bubble.height() - 27));

    // The window keeps its activation and its field the focus, also through a click on the tip.
    EXPECT_EQ(QApplication::activeWindow(), window.get());
    EXPECT_EQ(QApplication::focusWidget(), field);
    auto* button = bubble.content()->findChild<QPushButton*>();
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), field);
    EXPECT_FALSE(mark->isPresented());
    turn();
    EXPECT_FALSE(bubble.isVisible());
}

TEST_F(CoachMarkInWindow, GivenRoomAboveItOpensOverTheMarkedWidgetArrowDownAndKeepsInsideTheRoom) {
    // The window sits on a tray at y 360 and the room ends there; the bar is at 260 to 274.
    mark->setRoom([](const QWidget&) { return CoachMarkPlacement::Room{QRectF(0, 0, 600, 360), true}; });
    mark->setPresented(true);
    turn();
    ASSERT_NE(mark->bubble(), nullptr);
    CoachMarkBubble& bubble = *mark->bubble();
    EXPECT_EQ(bubble.arrowEdge(), BubbleShape::ArrowEdge::bottom);
    const QRect frame = bubble.bubbleGeometry();
    EXPECT_EQ(frame.bottom() + 1, 260 - 3);
    // Pushed in from the room's right edge at 600, the arrow still on the bar's centre at 559.
    EXPECT_EQ(frame.right() + 1, 600);
    EXPECT_DOUBLE_EQ(frame.left() + bubble.arrowInset(), 559);
    // The content keeps clear of the arrow at the bottom.
    EXPECT_EQ(bubble.content()->geometry(), QRect(10, 10, 220, bubble.height() - 27));
}

TEST_F(CoachMarkInWindow, MovesWithItsWindowHidesWithItAndIsReusedForEveryShow) {
    mark->setPresented(true);
    turn();
    CoachMarkBubble* const bubble = mark->bubble();
    ASSERT_NE(bubble, nullptr);
    const QPoint placed = bubble->pos();
    const QString firstContent = bubble->content()->objectName();

    window->move(window->pos() + QPoint(-100, 50));
    turn();
    EXPECT_EQ(bubble->pos(), placed + QPoint(-100, 50));

    // The marked widget moves inside its window, to where nothing pushes the bubble: centre 200 + 10 + 61.
    bar->move(10, 70);
    turn();
    EXPECT_EQ(bubble->pos(), QPoint(271 - 20, 250 + 70 + 14 + 3));
    EXPECT_DOUBLE_EQ(bubble->arrowInset(), 20);

    // The window hides: the tip goes at once, and comes back when the window shows again.
    window->hide();
    EXPECT_FALSE(bubble->isVisible());
    window->show();
    EXPECT_FALSE(bubble->isVisible());
    turn();
    EXPECT_TRUE(bubble->isVisible());

    mark->setPresented(false);
    turn();
    EXPECT_FALSE(bubble->isVisible());
    mark->setPresented(true);
    turn();
    EXPECT_EQ(mark->bubble(), bubble);
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_NE(bubble->content()->objectName(), firstContent);
    EXPECT_GE(built, 3);
}

TEST_F(CoachMarkInWindow, AMarkNeverPresentedMakesNoWindowAndAHiddenMarkedWidgetShowsNoTip) {
    bar->move(10, 100);
    turn();
    EXPECT_EQ(mark->bubble(), nullptr);
    EXPECT_EQ(built, 0);

    bar->hide();
    mark->setPresented(true);
    turn();
    EXPECT_TRUE(mark->bubble() == nullptr || !mark->bubble()->isVisible());
    bar->show();
    turn();
    ASSERT_NE(mark->bubble(), nullptr);
    EXPECT_TRUE(mark->bubble()->isVisible());
}

TEST_F(CoachMarkInWindow, TheMarkedWidgetLeavingTakesTheTipAwayAtOnce) {
    mark->setPresented(true);
    turn();
    QPointer<CoachMarkBubble> bubble = mark->bubble();
    ASSERT_TRUE(bubble && bubble->isVisible());
    delete bar;
    EXPECT_TRUE(bubble.isNull());
}

TEST_F(CoachMarkInWindow, TheBubbleIsLightOnADarkWindowAndDarkOnALightOne) {
    for (const bool darkWindow : {true, false}) {
        QPalette palette = window->palette();
        palette.setColor(QPalette::Window, darkWindow ? QColor(0x20, 0x20, 0x20) : QColor(0xF0, 0xF0, 0xF0));
        window->setPalette(palette);
        mark->setPresented(true);
        turn();
        ASSERT_NE(mark->bubble(), nullptr);
        const CoachMarkBubble& bubble = *mark->bubble();
        const bool darkBubble = bubble.palette().color(QPalette::Window).lightnessF() < 0.5;
        EXPECT_NE(darkBubble, darkWindow);
        EXPECT_NE(bubble.palette().color(QPalette::WindowText).lightnessF() < 0.5, darkBubble);

        // Painted in its own window colour inside its outline, and nothing outside it.
        QImage image(bubble.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        const_cast<CoachMarkBubble&>(bubble).render(&image, QPoint(), QRegion(),
                                                    QWidget::DrawWindowBackground);
        EXPECT_EQ(QColor(image.pixel(120, 12)), bubble.palette().color(QPalette::Window));
        EXPECT_EQ(qAlpha(image.pixel(2, 2)), 0);
        mark->setPresented(false);
        turn();
    }
}

} // namespace
} // namespace sorv
