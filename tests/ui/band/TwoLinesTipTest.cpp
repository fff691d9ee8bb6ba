/*
 * Checks the tip's accessibility tree against what the tip draws and what its bubble shows. The
 * first test reads the tip alone, the second compares the rectangles of its texts with rendered
 * pixels, and the third finds the bubble through the application's own tree while it shows, hides
 * and shows again. The first and third flatten a tree with stopsIn() and compare it with tipStops,
 * so kind, name and order must all agree.
 */
#include "ui/band/TwoLinesTip.h"

#include "ui/band/CoachMark.h"
#include "ui/band/CoachMarkBubble.h"
#include "ui/kit/PlainButton.h"
#include "ui/kit/SymbolButton.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QImage>

#include <string>
#include <vector>

namespace sorv {
namespace {

const QString header = QStringLiteral("Why two lines?");
const QString explanation =
    QStringLiteral("Bright – your apps, safe to pause or quit. Faded – system work, kept "
                   "out of the list so nothing vital gets killed");

// The texts and buttons a screen reader meets inside `element`, at any depth, in order: kind and name.
void collectStops(const QAccessibleInterface& element, std::vector<std::string>& stops) {
    // Children are visited depth first, so the list keeps the tree's own order. A text or button
    // is a leaf here: whatever lies inside it is not listed.
    for (int i = 0; i < element.childCount(); ++i) {
        const QAccessibleInterface* child = element.child(i);
        // ASSERT_NE returns from the current function, which gtest allows only in one returning
        // void; that is why the stops go out through a reference. A null child ends only this
        // level of the recursion, and the callers carry on with what was gathered.
        ASSERT_NE(child, nullptr);
        if (child->role() == QAccessible::StaticText || child->role() == QAccessible::Button) {
            stops.push_back((child->role() == QAccessible::StaticText ? "text " : "button ") +
                            child->text(QAccessible::Name).toStdString());
        } else {
            collectStops(*child, stops);
        }
    }
}

// Wraps the void helper so that a test can compare the whole list in a single expectation.
std::vector<std::string> stopsIn(const QAccessibleInterface& element) {
    std::vector<std::string> stops;
    collectStops(element, stops);
    return stops;
}

// Built from the two strings above when the program starts. Objects in one source file are
// initialised in the order they are written, so this must stay below them.
const std::vector<std::string> tipStops = {"text " + header.toStdString(), "button Close",
                                           "text " + explanation.toStdString(), "button Don't show again"};

TEST(TwoLinesTip, AScreenReaderReadsTheHeaderTheExplanationAndTheButtonsInReadingOrder) {
    TwoLinesTip tip([] {}, [] {});
    tip.resize(tip.sizeHint());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tip);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(stopsIn(*element), tipStops);
    EXPECT_EQ(tip.windowTitle(), header) << "what the bubble holding it is called";
}

TEST(TwoLinesTip, EachTextIsReadWhereItIsDrawn) {
    TwoLinesTip tip([] {}, [] {});
    tip.resize(tip.sizeHint());
    tip.show();
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&tip);
    ASSERT_NE(element, nullptr);
    // Accessible rectangles are in screen coordinates. Subtracting the tip's own corner turns them
    // into the tip's coordinates, which are also those of the image below.
    const QPoint origin = element->rect().topLeft();
    std::vector<QRect> texts;
    for (int i = 0; i < element->childCount(); ++i) {
        if (element->child(i)->role() == QAccessible::StaticText) {
            texts.push_back(element->child(i)->rect().translated(-origin));
        }
    }
    ASSERT_EQ(texts.size(), 2U);

    QImage drawn(tip.size(), QImage::Format_ARGB32_Premultiplied);
    drawn.fill(Qt::transparent);
    // With DrawChildren alone the tip's window background is left out, so a pixel with any alpha
    // was put there by drawn content. With the background included, every gap between the texts
    // would count as ink.
    tip.render(&drawn, QPoint(), QRegion(), QWidget::DrawChildren);
    // geometry() is relative to a widget's parent, so using it on image coordinates relies on both
    // buttons being direct children of the tip.
    const QRect buttons[] = {tip.closeButton()->geometry(), tip.neverButton()->geometry()};
    std::vector<int> inked(texts.size(), 0);
    for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
            if (qAlpha(drawn.pixel(x, y)) == 0 || buttons[0].contains(x, y) || buttons[1].contains(x, y)) {
                continue;
            }
            bool read = false;
            for (std::size_t i = 0; i < texts.size(); ++i) {
                if (texts[i].contains(x, y)) {
                    ++inked[i];
                    read = true;
                }
            }
            // The assertion ends the test at the first stray pixel; an expectation would report
            // each one separately.
            ASSERT_TRUE(read) << "a drawn pixel at " << x << "," << y << " that no text covers";
        }
    }
    EXPECT_GT(inked[0], 0) << "the header is drawn inside its text";
    EXPECT_GT(inked[1], 0) << "the explanation is drawn inside its text";
}

// The real tip in the real bubble under a bar of a shown window, as the application's accessibility tree
// holds it.
TEST(TwoLinesTip, ItsBubbleIsANotificationNamedByTheHeaderWhoseTextsAreReadWhileItShows) {
    QWidget window(nullptr, Qt::Tool | Qt::FramelessWindowHint);
    window.setGeometry(300, 200, 330, 160);
    auto* bar = new QWidget(&window);
    bar->setGeometry(198, 60, 122, 14);
    // The mark is given a function that makes the tip, not a finished tip, so it can ask for a
    // fresh one for a later showing.
    auto* mark = new CoachMark(bar, [] { return new TwoLinesTip([] {}, [] {}); });
    window.show();
    mark->setPresented(true);
    QApplication::processEvents();
    ASSERT_TRUE(mark->isShown());

    // The bubble is a window of its own: the application holds it beside the one it hangs from.
    const auto bubbleInApplication = [&]() -> QAccessibleInterface* {
        QAccessibleInterface* application = QAccessible::queryAccessibleInterface(qApp);
        // The null check sits in the loop condition, so without an application interface the
        // search yields nullptr and the caller's assertion reports it.
        for (int i = 0; application != nullptr && i < application->childCount(); ++i) {
            if (application->child(i)->object() == mark->bubble()) {
                return application->child(i);
            }
        }
        return nullptr;
    };
    QAccessibleInterface* bubble = bubbleInApplication();
    ASSERT_NE(bubble, nullptr);
    EXPECT_EQ(bubble->role(), QAccessible::Notification);
    EXPECT_EQ(bubble->text(QAccessible::Name), header);
    EXPECT_FALSE(bubble->state().invisible);
    EXPECT_EQ(stopsIn(*bubble), tipStops);

    mark->setPresented(false);
    QApplication::processEvents();
    ASSERT_FALSE(mark->isShown());
    // Looked up afresh after each change of state, so the test doesn't depend on an interface
    // pointer obtained earlier.
    bubble = bubbleInApplication();
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->state().invisible) << "a screen reader passes over the hidden bubble";

    // Shown again, with a content built anew and the earlier one gone.
    mark->setPresented(true);
    QApplication::processEvents();
    // processEvents() does not deliver deletions queued with deleteLater() here, so they are sent
    // explicitly. Otherwise an earlier content could still be in the tree and add its stops to the
    // list.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    bubble = bubbleInApplication();
    ASSERT_NE(bubble, nullptr);
    EXPECT_FALSE(bubble->state().invisible);
    EXPECT_EQ(stopsIn(*bubble), tipStops);
}

} // namespace
} // namespace sorv
