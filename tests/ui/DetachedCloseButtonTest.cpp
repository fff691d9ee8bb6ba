/*
 * Checks the round close button as a user meets it: by mouse, through the accessibility interface,
 * in its painted pixels and in the mask that shapes it. The action is a callback given at
 * construction, and the first test counts its runs. Painting is checked on an offscreen image, the
 * mask inside a shown window.
 */
#include "ui/DetachedCloseButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAccessibleActionInterface>
#include <QImage>
#include <QTest>

namespace sorv {
namespace {

TEST(DetachedCloseButton, ARoundButtonThatRunsItsActionOncePerPress) {
    int runs = 0;
    DetachedCloseButton button([&] { ++runs; });
    EXPECT_EQ(button.size(), QSize(20, 20));

    QTest::mouseClick(&button, Qt::LeftButton);
    EXPECT_EQ(runs, 1);

    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&button);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), "Close");
    ASSERT_NE(element->actionInterface(), nullptr);
    // The accessibility press animates a click, which lands a moment later.
    element->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_TRUE(QTest::qWaitFor([&] { return runs == 2; }));
    // The extra wait gives a wrongly repeated click time to arrive before the count is checked
    // again.
    QTest::qWait(50);
    EXPECT_EQ(runs, 2);

    // A press that ends off the button is no click.
    QTest::mousePress(&button, Qt::LeftButton, {}, QPoint(10, 10));
    // The button is 20 by 20, so (40, 40) lies outside it.
    QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(40, 40));
    EXPECT_EQ(runs, 2);
}

TEST(DetachedCloseButton, PaintsADiscWithTheCrossInItsMiddle) {
    DetachedCloseButton button([] {});
    QImage image(button.size(), QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the corner checks need this fill.
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the window background, which would otherwise fill the corners.
    button.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(image.pixel(19, 19)), 0);
    EXPECT_GT(qAlpha(image.pixel(10, 2)), 0);
    // The cross crosses the centre; the disc half-way to the edge lies between its arms.
    EXPECT_NE(image.pixel(10, 10), image.pixel(10, 4));
}

TEST(DetachedCloseButton, InAnOpaqueWindowItIsMaskedToItsDisc) {
    for (const bool translucent : {false, true}) {
        QWidget window;
        window.setAttribute(Qt::WA_TranslucentBackground, translucent);
        // The window is the parent and deletes the button.
        auto* button = new DetachedCloseButton([] {}, &window);
        window.show();
        // The mask is empty exactly when the window is translucent; an opaque window needs it to
        // cut off the corners.
        EXPECT_EQ(button->mask().isEmpty(), translucent) << translucent;
        if (!translucent) {
            EXPECT_FALSE(button->mask().contains(QPoint(0, 0)));
            EXPECT_TRUE(button->mask().contains(QPoint(10, 10)));
        }
    }
}

} // namespace
} // namespace sorv
