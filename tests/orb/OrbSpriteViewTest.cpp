/*
 * Checks that a sprite view keeps its natural size while its layers follow its actual bounds, and
 * that it lets mouse clicks through to the widget beneath it.
 */
#include "orb/OrbSpriteView.h"

#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

namespace sorv {
namespace {

TEST(OrbSpriteView, KeepsItsDiameterAsNaturalSizeAndItsLayersAtItsBounds) {
    OrbSpriteView view(18);
    EXPECT_EQ(view.diameter(), 18);
    EXPECT_EQ(view.intrinsicContentSize(), QSizeF(18, 18));
    EXPECT_FALSE(view.hotLoopReady());
    EXPECT_EQ(view.currentLevel(), 0);

    // Shown before resizing because Qt holds back the resize event of a hidden widget until it is
    // shown. The unequal sides tell the bounds apart from the diameter.
    view.show();
    view.resize(40, 30);
    EXPECT_EQ(view.intrinsicContentSize(), QSizeF(18, 18));
    EXPECT_EQ(view.sizeHint(), QSize(18, 18));
    for (const OrbSpriteLayer* layer :
         {&view.restBody(), &view.hotBody(), &view.glow(), &view.rim(), &view.rimStroke(), &view.rimHalo()}) {
        EXPECT_EQ(layer->frame, QRectF(0, 0, 40, 30));
    }
    QPainterPath ellipse;
    // Inset by 0.6 on each side: 40 - 1.2 = 38.8 and 30 - 1.2 = 28.8.
    ellipse.addEllipse(QRectF(0.6, 0.6, 38.8, 28.8));
    EXPECT_EQ(view.rimStroke().path, ellipse);
    EXPECT_EQ(view.rimHalo().path, ellipse);
    EXPECT_EQ(view.glow().kind, OrbSpriteLayer::Kind::gradient);
    EXPECT_EQ(view.rimStroke().kind, OrbSpriteLayer::Kind::shape);
}

TEST(OrbSpriteView, AClickOnItReachesTheViewBeneath) {
    QWidget window;
    window.resize(100, 100);
    auto* button = new QPushButton(&window);
    button->setGeometry(0, 0, 100, 100);
    auto* sprite = new OrbSpriteView(40, &window);
    sprite->move(30, 30);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    int clicks = 0;
    QObject::connect(button, &QPushButton::clicked, [&] { ++clicks; });

    EXPECT_EQ(window.childAt(50, 50), button);
    // Sent to the native window, so that Qt itself picks the receiving widget; a click sent
    // straight to the button would prove nothing.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(clicks, 1);
}

} // namespace
} // namespace sorv
