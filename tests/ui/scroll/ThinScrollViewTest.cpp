#include "ui/scroll/ThinScrollView.h"

#include "common/ManualClock.h"
#include "common/ManualScheduler.h"

#include <gtest/gtest.h>

#include <QAccessible>
#include <QApplication>
#include <QEnterEvent>
#include <QTest>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <vector>

namespace sorv {
namespace {

// Content of a given natural height, as a list of rows would be.
class Column final : public QWidget {
public:
    explicit Column(int height) : natural_(height) {}
    void setNaturalHeight(int height) {
        natural_ = height;
        updateGeometry();
    }
    QSize sizeHint() const override { return {200, natural_}; }

private:
    int natural_;
};

// A 330 x 148 scroll area around a column, its delayed work and spring run on a clock the test moves,
// every overscroll reading recorded.
class ThinScroll : public ::testing::Test {
protected:
    explicit ThinScroll(int contentHeight = 100) {
        column = new Column(contentHeight);
        view = std::make_unique<ThinScrollView>([this](double y) { readings.push_back(y); }, column,
                                                ThinScrollView::Environment{scheduler.function(), &clock});
        view->resize(330, 148);
        view->show();
        readings.clear();
    }

    // One notch of a mouse wheel; positive turns it away from the user, toward the top of the content.
    void wheel(int notches, Qt::ScrollPhase phase = Qt::NoScrollPhase) {
        wheelEvent(QPoint(), QPoint(0, notches * 120), phase);
    }
    void touchpad(int pixels, Qt::ScrollPhase phase) {
        wheelEvent(QPoint(0, pixels), QPoint(0, pixels), phase);
    }
    void wheelEvent(QPoint pixels, QPoint angle, Qt::ScrollPhase phase) {
        const QPointF at(100, 50);
        QWheelEvent event(at, view->viewport()->mapToGlobal(at), pixels, angle, Qt::NoButton, Qt::NoModifier,
                          phase, false);
        QApplication::sendEvent(view->viewport(), &event);
    }
    double notch() const { return QApplication::wheelScrollLines() * ThinScrollView::pointsPerWheelLine; }

    test::ManualClock clock;
    test::ManualScheduler scheduler{clock};
    std::vector<double> readings;
    Column* column = nullptr;
    std::unique_ptr<ThinScrollView> view;
};

TEST_F(ThinScroll, WheelingUpAtTheTopPullsTheContentDownAndItSpringsBackWhenTheWheelStops) {
    // The content fits, and still it bounces.
    EXPECT_EQ(column->geometry(), QRect(0, 0, 330, 148));

    wheel(1);
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_LT(readings.back(), 0);
    EXPECT_GT(readings.back(), -notch());
    EXPECT_EQ(column->y(), -qRound(readings.back()));
    wheel(1);
    const double deepest = readings.back();
    EXPECT_LT(deepest, -34);

    // Still scrolling a moment later: the pull holds.
    scheduler.advance(0.1);
    EXPECT_EQ(readings.back(), deepest);
    scheduler.advance(2);
    EXPECT_EQ(readings.back(), 0);
    EXPECT_EQ(column->y(), 0);
    ASSERT_GT(readings.size(), 4u);
    for (std::size_t i = 2; i < readings.size(); ++i) {
        EXPECT_GT(readings[i], readings[i - 1]) << i;
    }
    EXPECT_FALSE(view->pull().isReturning());
    EXPECT_EQ(scheduler.pendingCount(), 0u) << "no frame keeps running at rest";
}

TEST_F(ThinScroll, ATouchpadGestureThatEndsReleasesThePullAtOnce) {
    touchpad(10, Qt::ScrollBegin);
    touchpad(30, Qt::ScrollUpdate);
    touchpad(30, Qt::ScrollUpdate);
    const double pulled = readings.back();
    EXPECT_LT(pulled, -20);
    touchpad(0, Qt::ScrollEnd);
    EXPECT_TRUE(view->pull().isReturning());
    scheduler.advance(0.05);
    EXPECT_GT(readings.back(), pulled);
    // Giving the pull back by hand before it has sprung back.
    touchpad(-200, Qt::ScrollUpdate);
    EXPECT_EQ(readings.back(), 0);
}

class LongThinScroll : public ThinScroll {
protected:
    LongThinScroll() : ThinScroll(600) {}
};

TEST_F(LongThinScroll, WheelingUpWhileScrolledDownFirstScrollsBackToTheTop) {
    wheel(-3);
    EXPECT_DOUBLE_EQ(readings.back(), 3 * notch());
    EXPECT_EQ(column->y(), -qRound(3 * notch()));
    wheel(2);
    EXPECT_DOUBLE_EQ(readings.back(), notch());
    EXPECT_FALSE(view->pull().isReturning());
    // Only what is left when the top is reached pulls.
    wheel(2);
    EXPECT_LT(readings.back(), 0);
    EXPECT_GT(readings.back(), -notch());

    // Scrolling down stops at the bottom of the content.
    scheduler.advance(2);
    wheel(-40);
    EXPECT_DOUBLE_EQ(readings.back(), 600 - 148);
    EXPECT_EQ(column->geometry(), QRect(0, -(600 - 148), 330, 600));
}

TEST_F(LongThinScroll, ScrollingShowsTheThumbWhichFadesAfterTheLastActivity) {
    EXPECT_FALSE(view->thumb().isThumbVisible());
    wheel(-1);
    EXPECT_TRUE(view->thumb().isThumbVisible());
    const std::optional<QRectF> thumb = view->thumb().thumbRect(view->viewport()->width());
    ASSERT_TRUE(thumb.has_value());
    EXPECT_GT(thumb->top(), ScrollThumb::inset);
    EXPECT_EQ(thumb->right(), 330 - ScrollThumb::inset);
    scheduler.advance(1.3);
    EXPECT_FALSE(view->thumb().isThumbVisible());

    QEnterEvent enter(QPointF(5, 5), QPointF(5, 5), view->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(view.get(), &enter);
    EXPECT_TRUE(view->thumb().isThumbVisible());
    scheduler.advance(1.3);
    EXPECT_FALSE(view->thumb().isThumbVisible());

    // It lies over the list without taking its clicks, and assistive tools pass it by.
    const auto overlays = view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
    const auto overlay = std::find_if(overlays.begin(), overlays.end(), [](const QWidget* child) {
        return child->testAttribute(Qt::WA_TransparentForMouseEvents);
    });
    ASSERT_NE(overlay, overlays.end());
    EXPECT_EQ((*overlay)->geometry(), view->viewport()->geometry());
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(*overlay);
    ASSERT_NE(element, nullptr);
    EXPECT_TRUE(element->state().invisible);

    // It is clipped to the thumb's column, so that repaints of the rows leave it out; the thumb is whole.
    EXPECT_FALSE((*overlay)->mask().contains(QPoint(5, 5)));
    wheel(-1);
    const QRect shown = view->thumb().thumbRect(view->viewport()->width())->toAlignedRect();
    ASSERT_TRUE(QTest::qWaitFor([&] { return qAlpha(view->grab().toImage().pixel(shown.center())) > 0; }))
        << "the thumb fades in";
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return view->findChild<QVariantAnimation*>()->state() == QAbstractAnimation::Stopped; }));
    const QImage clipped = view->grab().toImage();
    (*overlay)->clearMask();
    EXPECT_EQ(clipped, view->grab().toImage());
}

TEST_F(LongThinScroll, FollowsTheContentsHeightAndReportsEveryResize) {
    wheel(-40);
    ASSERT_DOUBLE_EQ(readings.back(), 600 - 148);
    // The content shrinks: the origin comes back into range.
    column->setNaturalHeight(300);
    QApplication::sendPostedEvents(view->viewport(), QEvent::LayoutRequest);
    EXPECT_DOUBLE_EQ(readings.back(), 300 - 148);
    EXPECT_EQ(column->geometry(), QRect(0, -(300 - 148), 330, 300));

    // A resize that leaves the origin where it was is reported too.
    const std::size_t before = readings.size();
    view->resize(300, 148);
    ASSERT_EQ(readings.size(), before + 1);
    EXPECT_DOUBLE_EQ(readings.back(), 300 - 148);
    EXPECT_EQ(column->width(), 300);
}

TEST(ThinScrollViewWithoutReport, StillScrollsAndPulls) {
    test::ManualClock clock;
    test::ManualScheduler scheduler(clock);
    auto* column = new Column(80);
    ThinScrollView view({}, column, {scheduler.function(), &clock});
    view.resize(330, 100);
    view.show();
    QWheelEvent event(QPointF(10, 10), QPointF(10, 10), QPoint(), QPoint(0, 240), Qt::NoButton,
                      Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(view.viewport(), &event);
    EXPECT_GT(column->y(), 0);
    scheduler.advance(2);
    EXPECT_EQ(column->y(), 0);
}

} // namespace
} // namespace sorv
