/*
 * Checks that a watched line edit stops blinking, with its caret lit, ten seconds after the last
 * key, click or gain of focus, and blinks again on the next one. Blinking follows the
 * application-wide flash time, where 0 means a steady caret, so the tests read that value as well
 * as the drawn pixels. The stop waits on a scheduler the test moves, and losing the focus or
 * deleting the field restores the desktop's value.
 */
#include "ui/search/CaretBlinkTimeout.h"

#include "common/ManualClock.h"
#include "common/ManualScheduler.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLineEdit>
#include <QPointer>
#include <QStyleHints>
#include <QTest>
#include <QVBoxLayout>

#include <functional>
#include <memory>

namespace sorv {
namespace {

int flashTime() {
    return QGuiApplication::styleHints()->cursorFlashTime();
}

// Whether the field shows its caret now: some pixel of the caret's rectangle has the text's colour.
bool caretIsDrawn(QLineEdit& field) {
    const QImage image = field.grab().toImage();
    // One pixel is added on each side so that a caret drawn just beside the reported rectangle is
    // still found.
    const QRect caret = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().adjusted(-1, 0, 1, 0);
    const QColor text = field.palette().color(QPalette::Text);
    for (int y = caret.top(); y <= caret.bottom(); ++y) {
        for (int x = caret.left(); x <= caret.right(); ++x) {
            if (image.valid(x, y) && image.pixelColor(x, y) == text) {
                return true;
            }
        }
    }
    return false;
}

class CaretBlinkTimeoutTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With a desktop value of 0 a stopped caret and a blinking one would read the same, and
        // the comparisons below could not tell them apart.
        ASSERT_GT(CaretBlinkTimeout::desktopFlashTime(), 0) << "the platform's caret blinks";
        auto* layout = new QVBoxLayout(&window);
        field = new QLineEdit(QStringLiteral("spin"), &window);
        other = new QLineEdit(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        // The other field takes the focus before the watch begins, so that a test's own setFocus
        // is the first activity.
        other->setFocus();
        timeout = new CaretBlinkTimeout(field, scheduler.function());
    }

    test::ManualClock clock;
    test::ManualScheduler scheduler{clock};
    QWidget window;
    QLineEdit* field = nullptr;
    QLineEdit* other = nullptr;
    // Turns null by itself when deleting the field deletes the watch with it.
    QPointer<CaretBlinkTimeout> timeout;
};

TEST_F(CaretBlinkTimeoutTest, TheCaretStopsLitTenSecondsAfterTheLastActivityAndEachActivityStartsItAgain) {
    const int desktop = CaretBlinkTimeout::desktopFlashTime();
    ASSERT_FALSE(caretIsDrawn(*field)) << "no caret without the focus";
    struct Activity {
        const char* name;
        std::function<void()> act;
    };
    const Activity activities[] = {
        {"focus in", [&] { field->setFocus(); }},
        {"key press", [&] { QTest::keyClick(field, Qt::Key_A); }},
        {"click", [&] { QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center()); }},
        {"focus away and back",
         [&] {
             other->setFocus();
             field->setFocus();
         }},
    };
    // From the second round on, the caret has been stopped by the round before, so a flash time
    // back at the desktop's value is the work of the activity under test.
    for (const Activity& activity : activities) {
        SCOPED_TRACE(activity.name);
        activity.act();
        ASSERT_TRUE(field->hasFocus());
        EXPECT_EQ(flashTime(), desktop) << "blinks again at once";
        scheduler.advance(9.9);
        EXPECT_EQ(flashTime(), desktop);
        scheduler.advance(0.1);
        EXPECT_EQ(flashTime(), 0);
        EXPECT_TRUE(caretIsDrawn(*field)) << "stopped lit, not dark";
    }
    // Typing in the meantime keeps it blinking: only the last activity counts.
    QTest::keyClick(field, Qt::Key_B);
    scheduler.advance(6);
    QTest::keyClick(field, Qt::Key_C);
    // This is twelve seconds after the first key but six after the second, so the stop is still
    // four seconds away.
    scheduler.advance(6);
    EXPECT_EQ(flashTime(), desktop);
    scheduler.advance(4);
    EXPECT_EQ(flashTime(), 0);
}

TEST_F(CaretBlinkTimeoutTest, LeavingTheFieldOrEndingTheWatchGivesTheDesktopsBlinkBack) {
    const int desktop = CaretBlinkTimeout::desktopFlashTime();
    field->setFocus();
    scheduler.advance(10);
    ASSERT_EQ(flashTime(), 0);

    other->setFocus();
    EXPECT_EQ(flashTime(), desktop) << "another field blinks as the desktop says";
    scheduler.advance(20);
    EXPECT_EQ(flashTime(), desktop) << "a field without the focus stops nothing";

    field->setFocus();
    scheduler.advance(10);
    ASSERT_EQ(flashTime(), 0);
    delete field;
    EXPECT_TRUE(timeout.isNull()) << "lives as the field's child";
    EXPECT_EQ(flashTime(), desktop);
    scheduler.advance(20);
    EXPECT_EQ(flashTime(), desktop) << "a stop left waiting does nothing";
}

} // namespace
} // namespace sorv
