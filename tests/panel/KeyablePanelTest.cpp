/*
 * Checks which keys KeyablePanel takes and which shape it gives its window. Editing shortcuts are
 * handed straight to performKeyEquivalent, whose result tells whether the panel used the key; the
 * close shortcut, the key monitor and the lone Esc release go through Qt's delivery to a focused
 * child. Each test gets a fresh panel, shown and active, from the fixture. The last test compares
 * the window's mask with regions built from the card and the children.
 */
#include "panel/KeyablePanel.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

namespace sorv {
namespace {

// A shown panel whose content holds a text field and a button.
class PanelKeys : public ::testing::Test {
protected:
    PanelKeys() {
        auto* content = new QWidget;
        auto* layout = new QVBoxLayout(content);
        field = new QLineEdit("hello world", content);
        button = new QPushButton("Go", content);
        layout->addWidget(field);
        layout->addWidget(button);
        panel.setContent(content);
        panel.resize(354, 200);
        panel.show();
        // Only the active window has a focus widget, so without this the setFocus() calls in the
        // tests would leave QApplication::focusWidget() empty.
        QApplication::setActiveWindow(&panel);
    }

    // The braced return builds the event directly in the caller, so no copy of it is needed.
    static QKeyEvent key(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier) {
        return {QEvent::KeyPress, key, modifiers};
    }

    KeyablePanel panel;
    // Both belong to the content widget, their parent, which deletes them; the fixture must not.
    QLineEdit* field = nullptr;
    QPushButton* button = nullptr;
};

TEST_F(PanelKeys, EditShortcutsReachTheFocusedTextField) {
    field->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), field);

    // Leaves nothing selected, so the selection checked next can only come from the shortcut. The
    // steps then build on each other: what Ctrl+A selected is copied, then cut.
    field->setCursorPosition(0);
    EXPECT_TRUE(panel.performKeyEquivalent(key(Qt::Key_A)));
    EXPECT_EQ(field->selectedText(), "hello world");

    EXPECT_TRUE(panel.performKeyEquivalent(key(Qt::Key_C)));
    EXPECT_EQ(QApplication::clipboard()->text(), "hello world");

    EXPECT_TRUE(panel.performKeyEquivalent(key(Qt::Key_X)));
    EXPECT_EQ(field->text(), "");

    // Differs from the text just cut, so that the paste is seen to read the clipboard's present
    // content.
    QApplication::clipboard()->setText("pasted");
    EXPECT_TRUE(panel.performKeyEquivalent(key(Qt::Key_V)));
    EXPECT_EQ(field->text(), "pasted");
}

TEST_F(PanelKeys, EditShortcutsWithoutATextFieldAreLeftToTheWindow) {
    button->setFocus();
    ASSERT_EQ(QApplication::focusWidget(), button);
    for (const int k : {Qt::Key_A, Qt::Key_C, Qt::Key_X, Qt::Key_V}) {
        EXPECT_FALSE(panel.performKeyEquivalent(key(k)));
    }
}

TEST_F(PanelKeys, OnlyExactlyControlMakesAShortcut) {
    field->setFocus();
    field->deselect();
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ControlModifier | Qt::ShiftModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::AltModifier),
          Qt::KeyboardModifiers(Qt::ControlModifier | Qt::KeypadModifier),
          Qt::KeyboardModifiers(Qt::NoModifier)}) {
        EXPECT_FALSE(panel.performKeyEquivalent(key(Qt::Key_A, modifiers)));
        EXPECT_FALSE(panel.performKeyEquivalent(key(Qt::Key_W, modifiers)));
    }
    // A Ctrl+W accepted with one modifier too many or none would have hidden the panel.
    EXPECT_TRUE(panel.isVisible());
}

TEST_F(PanelKeys, ControlWTypedInTheTextFieldClosesThePanel) {
    field->setFocus();
    // Goes to the field and not to the panel, since the shortcut must work while a child holds the
    // focus, and must not alter the text.
    QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
    EXPECT_FALSE(panel.isVisible());
    EXPECT_EQ(field->text(), "hello world");
}

TEST_F(PanelKeys, KeyMonitorLooksFirstAndMayConsume) {
    field->setFocus();
    field->setCursorPosition(field->text().size());
    std::vector<int> seen;
    // Returning true consumes the key: "!" never reaches the field, while "?" is seen and then
    // typed.
    panel.setKeyMonitor([&](const QKeyEvent& event) {
        seen.push_back(event.key());
        return event.key() == Qt::Key_Exclam;
    });
    QTest::keyClicks(field, "!?");
    EXPECT_EQ(field->text(), "hello world?");
    EXPECT_EQ(seen, (std::vector<int>{Qt::Key_Exclam, Qt::Key_Question}));

    // An empty function removes the monitor, so the same "!" is now typed.
    panel.setKeyMonitor({});
    QTest::keyClicks(field, "!");
    EXPECT_EQ(field->text(), "hello world?!");
}

// XWayland loses the first key press after a keyboard's keymap arrives: Esc's release then comes alone.
TEST_F(PanelKeys, EscWhosePressWasLostStillReachesTheMonitorOnce) {
    button->setFocus();
    int escapes = 0;
    panel.setKeyMonitor([&](const QKeyEvent& event) {
        escapes += event.key() == Qt::Key_Escape ? 1 : 0;
        return event.key() == Qt::Key_Escape;
    });
    struct Case {
        const char* name;
        bool pressFirst;
        bool autoRepeat;
        int expected;
    };
    for (const Case& c : {Case{"press and release", true, false, 1}, Case{"release alone", false, false, 1},
                          Case{"a repeat's release alone", false, true, 0}}) {
        SCOPED_TRACE(c.name);
        escapes = 0;
        // Hiding and showing again separates the cases, so that no key state from one is carried
        // into the next.
        panel.hide();
        panel.show();
        if (c.pressFirst) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(button, &press);
        }
        // After a press the release must not count a second time; alone, it stands in for the lost
        // press. A release marked as auto-repeat belongs to a key being held, so it counts as
        // nothing.
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier, QString(), c.autoRepeat);
        QApplication::sendEvent(button, &release);
        EXPECT_EQ(escapes, c.expected);
    }
}

TEST_F(PanelKeys, OtherKeysReleasedAloneAreNotReplayed) {
    field->setFocus();
    field->setCursorPosition(field->text().size());
    std::vector<int> seen;
    panel.setKeyMonitor([&](const QKeyEvent& event) {
        seen.push_back(event.key());
        return false;
    });
    // The event carries the text "a", so a replay as a press would show both in the monitor's list
    // and in the field.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(field, &release);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(field->text(), "hello world");
}

TEST_F(PanelKeys, WindowTakesTheShapeOfTheCardAndOfTheContentsChildren) {
    panel.setCardGeometry(QRect(12, 12, 330, 150));
    QCoreApplication::processEvents();
    // The offscreen platform blends windows: the card's shadow takes its margin too.
    ASSERT_EQ(panel.shadowMargin(), 12);
    // The card grown by its margin of 12 on each side: 330 + 24 = 354 wide and 150 + 24 = 174
    // high, starting at 0.
    const QRect withShadow(0, 0, 354, 174);
    QRegion expected(withShadow);
    // geometry() is relative to the content widget, so adding it unchanged relies on the content
    // lying at the panel's origin.
    expected += field->geometry();
    expected += button->geometry();
    EXPECT_EQ(panel.shape(), expected);
    EXPECT_EQ(panel.mask(), expected);

    button->hide();
    QCoreApplication::processEvents();
    // The field's geometry is read only after the events have run, because hiding the button lets
    // the layout move the field.
    expected = QRegion(withShadow) + field->geometry();
    EXPECT_EQ(panel.mask(), expected);

    // A round child, say the close button, adds its own outline and not its corners.
    const QRegion round(QRect(QPoint(), button->size()), QRegion::Ellipse);
    button->setMask(round);
    button->show();
    QCoreApplication::processEvents();
    // A widget's mask is in its own coordinates, so it is moved to the button's position before it
    // is added.
    expected = QRegion(withShadow) + field->geometry() + round.translated(button->pos());
    EXPECT_EQ(panel.mask(), expected);
}

} // namespace
} // namespace sorv
