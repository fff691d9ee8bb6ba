/*
 * Drives a real popover canvas through its shared state and a fake process list, then reads back
 * geometry, hit testing, height reports and rendered pixels. The fixture builds and shows the
 * canvas before a test body starts, so the first height report has already arrived by then. Tests
 * change the layout by assigning to the state's height or detached flag and read geometry straight
 * afterwards, while animated changes are awaited in a running event loop. The drawing tests render
 * into an image filled with transparency, so an alpha of zero means nothing was painted there.
 */
#include "panel/PopoverCanvas.h"

#include "app/PanelContent.h"
#include "common/MonitorHarness.h"
#include "panel/KeyablePanel.h"
#include "panel/ResizeEdge.h"
#include "panel/VisualEffectBackground.h"
#include "panel/WindowDragArea.h"
#include "ui/MenuBarContentView.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QImage>
#include <QTest>

#include <algorithm>
#include <vector>

namespace sorv {
namespace {

// Pairs the height handed to the callback with the form height the state held at that moment.
// Equal halves show that the state was updated before the report went out, so a listener may read
// either one.
struct Report {
    double height;
    double formHeightAtCall;
    bool operator==(const Report&) const = default;
};

class PopoverCanvasTest : public ::testing::Test {
protected:
    PopoverCanvasTest() : state_(harness_.defaults) {
        // CPU shares equal the CPU seconds gained per one-second tick.
        harness_.host->cores = 100;
        harness_.make();
        harness_.monitor->setVisibilityThreshold(10);
        canvas_ =
            std::make_unique<PopoverCanvas>(*harness_.monitor, state_, panelContentViews(), [this](double h) {
                // This can run while the canvas is still being constructed, before canvas_ is
                // assigned, so it touches nothing but reports_ and state_.
                reports_.push_back({h, state_.formHeight});
            });
        canvas_->resize(PopoverCanvas::panelWidth, 404);
        canvas_->show();
    }

    // Lists `count` processes, each busy enough to need a row.
    void listRows(int count) {
        for (int i = 0; i < count; ++i) {
            harness_.processes->add(10 + i, "/usr/bin/busy" + std::to_string(i));
        }
        harness_.tick(90, 1);
        harness_.tick(90, 1);
        for (int i = 0; i < count; ++i) {
            // The gain falls between the second and third tick, so the last tick sees it as a
            // share: 80 / 3 is about 26.7 for three rows, 40 for two. Both clear the threshold of
            // 10, but nine rows would get about 8.9 and fall below it. The keys must match those
            // used when adding the processes.
            harness_.processes->processes[10 + i].usage.cpuTime += 80.0 / count;
        }
        harness_.tick(90, 1);
        // A failed ASSERT here leaves this helper but not the calling test, which carries on with
        // its own checks.
        ASSERT_EQ(harness_.monitor->topProcesses()().size(), static_cast<std::size_t>(count));
    }

    int contentIdealHeight() const { return canvas_->content()->sizeHint().height(); }

    // Declaration order matters: state_ is built from the harness's defaults, and canvas_ comes
    // last so that it is destroyed first, while the monitor, the state and the report list it
    // refers to still exist.
    test::MonitorHarness harness_;
    PopoverState state_;
    std::vector<Report> reports_;
    std::unique_ptr<PopoverCanvas> canvas_;
};

TEST_F(PopoverCanvasTest, WithoutAUserHeightTheCardIsAsHighAsItsContentWants) {
    const int empty = contentIdealHeight();
    EXPECT_EQ(canvas_->cardGeometry(), QRect(12, 12, 330, empty));
    // Exactly one entry: the fixture's resize and show added no second report.
    EXPECT_EQ(reports_, (std::vector<Report>{{double(empty), double(empty)}}));

    listRows(3);
    // The list area springs to its new height.
    const auto* content = qobject_cast<const MenuBarContentView*>(canvas_->content());
    ASSERT_NE(content, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([content] { return content->shownListHeight() == content->listHeight(); }));
    // Runs events still queued when the list reached its final height, before the size hint and
    // the card are compared.
    QApplication::processEvents();
    const int full = contentIdealHeight();
    ASSERT_GT(full, empty);
    EXPECT_EQ(canvas_->cardGeometry(), QRect(12, 12, 330, full));
    EXPECT_EQ(canvas_->content()->geometry(), canvas_->cardGeometry());
    EXPECT_EQ(reports_.back(), (Report{double(full), double(full)}));
    EXPECT_EQ(state_.formHeight, full);
}

TEST_F(PopoverCanvasTest, AUserHeightSetsTheCardWhateverItsContent) {
    // Drops the report from construction, so that the exact list compared below holds just what
    // this test causes.
    reports_.clear();
    state_.userHeight = 500;
    EXPECT_EQ(canvas_->cardGeometry(), QRect(12, 12, 330, 500));
    listRows(2);
    QApplication::processEvents();
    EXPECT_EQ(canvas_->cardGeometry().height(), 500);
    EXPECT_EQ(canvas_->content()->height(), 500);
    // The resize strip lies inside the card: with a height of 500 the card covers rows 12 to 511
    // and the strip the last eight, 504 to 511.
    EXPECT_EQ(canvas_->resizeEdge()->geometry(), QRect(12, 12 + 500 - 8, 330, 8));
    // One report per new height: the same height again, or a window resize, reports nothing.
    state_.userHeight = 500;
    canvas_->resize(PopoverCanvas::panelWidth, 724);
    EXPECT_EQ(reports_, (std::vector<Report>{{500, 500}}));

    state_.userHeight = std::nullopt;
    EXPECT_EQ(canvas_->cardGeometry().height(), contentIdealHeight());
    EXPECT_EQ(reports_.back().height, contentIdealHeight());
}

TEST_F(PopoverCanvasTest, TheDragStripKeepsItsHeightAndMovesItsInsetsWhenDetached) {
    struct Case {
        bool detached;
        QRect strip;
    };
    // The attached case comes twice to show that the strip returns to its place. Detached, it
    // spans x 12 to 331 and so ends right where the close button begins, at 332.
    const Case cases[] = {
        {false, QRect(12, 12, 330, 10)}, {true, QRect(12, 7, 320, 10)}, {false, QRect(12, 12, 330, 10)}};
    for (const Case& c : cases) {
        state_.isDetached = c.detached;
        EXPECT_EQ(canvas_->dragArea()->geometry(), c.strip) << c.detached;
    }
}

TEST_F(PopoverCanvasTest, LayersFromBackToFront) {
    state_.userHeight = 300;
    const QRect card = canvas_->cardGeometry();
    // The background and the stroke take no clicks; the strips lie over the content.
    const QWidget* atCentre = canvas_->childAt(card.center());
    // childAt returns the deepest widget at a point, so a child of the content is as good an
    // answer as the content itself.
    EXPECT_TRUE(atCentre == canvas_->content() || canvas_->content()->isAncestorOf(atCentre));
    EXPECT_EQ(canvas_->childAt(QPoint(100, card.top() + 3)), canvas_->dragArea());
    EXPECT_EQ(canvas_->childAt(QPoint(100, card.bottom() - 2)), canvas_->resizeEdge());
    EXPECT_EQ(canvas_->childAt(QPoint(6, 6)), nullptr);
    EXPECT_EQ(canvas_->childAt(QPoint(100, card.bottom() + 20)), nullptr);
}

TEST_F(PopoverCanvasTest, TheCloseButtonIsThereOnlyWhileDetachedAndClosesThePanel) {
    int closes = 0;
    state_.onClose = [&] { ++closes; };
    const QPoint buttonCentre(332 + 10, 2 + 10);
    EXPECT_TRUE(canvas_->closeButton()->isHidden());
    EXPECT_NE(canvas_->childAt(buttonCentre), canvas_->closeButton());

    state_.isDetached = true;
    EXPECT_TRUE(canvas_->closeButton()->isVisible());
    EXPECT_EQ(canvas_->closeButton()->geometry(), QRect(332, 2, 20, 20));
    EXPECT_EQ(canvas_->childAt(buttonCentre), canvas_->closeButton());
    // The button is visible before it has faded in, so this waits for full opacity; a missing
    // effect counts as not ready yet.
    EXPECT_TRUE(QTest::qWaitFor([&] {
        const auto* effect = qobject_cast<QGraphicsOpacityEffect*>(canvas_->closeButton()->graphicsEffect());
        return effect != nullptr && effect->opacity() == 1.0;
    }));
    QTest::mouseClick(canvas_->closeButton(), Qt::LeftButton);
    EXPECT_EQ(closes, 1);

    state_.isDetached = false;
    // The button must stop taking clicks as soon as the panel is attached again, whereas its
    // hiding may come later and is waited for.
    EXPECT_NE(canvas_->childAt(buttonCentre), canvas_->closeButton());
    EXPECT_TRUE(QTest::qWaitFor([&] { return canvas_->closeButton()->isHidden(); }));
    EXPECT_EQ(closes, 1);
}

TEST_F(PopoverCanvasTest, TheHairlineIsDrawnWholeThoughRepaintsInsideTheCardPassItBy) {
    for (const double height : {300.0, 117.0, 45.0}) {
        SCOPED_TRACE(height);
        state_.userHeight = height;
        const QRect card = canvas_->cardGeometry();
        const auto layers = canvas_->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
        // The stroke has no accessor and is recognised as the direct child with a mask. A mask on
        // another layer could make this pick the wrong one.
        const auto stroke = std::find_if(layers.begin(), layers.end(),
                                         [](const QWidget* layer) { return !layer->mask().isEmpty(); });
        ASSERT_NE(stroke, layers.end());
        EXPECT_EQ((*stroke)->geometry(), card);
        // The mask is in the layer's own coordinates, so the card's corner is subtracted from its
        // centre.
        EXPECT_FALSE((*stroke)->mask().contains(card.center() - card.topLeft()));
        // A row's edge passing a pixel or two inside a corner's arc.
        EXPECT_FALSE((*stroke)->mask().intersects(QRect(8, card.height() - 10, 4, 2)));

        const auto drawn = [this] {
            QImage image(canvas_->size(), QImage::Format_ARGB32_Premultiplied);
            image.fill(Qt::transparent);
            canvas_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
            return image;
        };
        const QImage clipped = drawn();
        // Rendering once with the mask and once without must give the same image, or the mask cuts
        // off part of the line. The mask is put back afterwards because the next height finds the
        // layer by it.
        const QRegion mask = (*stroke)->mask();
        (*stroke)->clearMask();
        EXPECT_EQ(clipped, drawn()) << "the band holds all of the hairline, corners included";
        (*stroke)->setMask(mask);
    }
}

TEST_F(PopoverCanvasTest, BelowTheCardTheCanvasIsClear) {
    state_.userHeight = 200;
    canvas_->resize(PopoverCanvas::panelWidth, 724);
    QImage image(canvas_->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // DrawChildren alone leaves out the canvas's own window background, which could otherwise fill
    // the pixels expected to be clear.
    canvas_->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    EXPECT_GT(qAlpha(image.pixel(150, 100)), 200);
    EXPECT_EQ(qAlpha(image.pixel(150, 12 + 200 + 20)), 0);
    EXPECT_EQ(qAlpha(image.pixel(4, 100)), 0);
    // A rounded corner: outside it, at most the card's faint shadow, no card.
    EXPECT_LT(qAlpha(image.pixel(12, 12 + 200 - 1)), 64);
    // Zero red means that none of a lighter card's colour reached this pixel, which a low alpha
    // alone would not show.
    EXPECT_EQ(qRed(image.pixel(12, 12 + 200 - 1)), 0);
}

// Where the window blends with what lies behind it, the card casts a soft shadow of its own inside the
// margin, darkest right under its edge and gone before the window's edge.
TEST_F(PopoverCanvasTest, TheCardsOwnSoftShadowFallsInsideItsMargin) {
    state_.userHeight = 200;
    KeyablePanel panel;
    // A second canvas on the same state, with no listener for its height. The panel is its parent
    // and, being a local, goes away before the fixture's state and monitor.
    auto* canvas = new PopoverCanvas(*harness_.monitor, state_, panelContentViews(), {}, &panel);
    panel.setContent(canvas);
    panel.resize(PopoverCanvas::panelWidth, 224);
    panel.show();
    // The pixel checks below mean something only if the panel leaves room for a shadow, so the
    // test stops here otherwise.
    ASSERT_GT(panel.shadowMargin(), 0);
    QImage image(canvas->size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    canvas->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);

    const int below = 12 + 200; // the first row under the card
    const QRgb under = image.pixel(177, below + 1);
    EXPECT_GT(qAlpha(under), 0);
    EXPECT_LT(qAlpha(under), 128);
    EXPECT_EQ(qRed(under), 0); // black, let through by the window
    EXPECT_LT(qAlpha(image.pixel(177, below + 5)), qAlpha(under));
    // The window is 224 high and 354 wide, so row 223 and columns 0 and 353 are its outermost
    // pixels, where a remaining shadow would show as a hard cut.
    EXPECT_EQ(qAlpha(image.pixel(177, 223)), 0);
    EXPECT_EQ(qAlpha(image.pixel(0, 100)), 0);
    EXPECT_EQ(qAlpha(image.pixel(353, 100)), 0);
    // It drops below the card: above it there is less of it.
    EXPECT_LT(qAlpha(image.pixel(177, 12 - 2)), qAlpha(image.pixel(177, below + 1)));
}

} // namespace
} // namespace sorv
