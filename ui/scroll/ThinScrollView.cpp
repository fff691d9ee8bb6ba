/*
 * Scrolls one content widget inside a viewport by hand: wheel events change the scrolled distance
 * or the elastic pull, and a single layout step then clamps, places the content, feeds the thumb
 * and reports the origin. Resizes, shows and the content's layout requests go through the same
 * step. A pause in scrolling or the end of a gesture releases the pull, after which scheduled
 * frames advance it until it rests. The thumb is painted by an overlay above the viewport, with
 * its opacity taken from an animation.
 */
#include "ui/scroll/ThinScrollView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVariantAnimation>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {
namespace {

// The faintest level of the text colour: the thumb marks a place, it does not ask to be looked at.
constexpr double thumbAlpha = 0.2;

// Lies over the scroll area and paints only the thumb; clicks, hover and wheel pass through it.
class ThumbOverlay final : public QWidget {
public:
    ThumbOverlay(const ScrollThumb& thumb, const QVariantAnimation& fade, QWidget* parent)
        : QWidget(parent), thumb_(thumb), fade_(fade) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_NoSystemBackground);
        setFocusPolicy(Qt::NoFocus);
    }

protected:
    // Only the thumb's column is ever drawn: repaints of the rows under the rest reach no paint event here.
    void resizeEvent(QResizeEvent*) override {
        // The thumb's 3 and its inset's 3 make 6; one more pixel leaves room for antialiasing.
        const int column = static_cast<int>(std::ceil(ScrollThumb::thumbWidth + ScrollThumb::inset)) + 1;
        setMask(QRect(width() - column, 0, column, height()));
    }

    void paintEvent(QPaintEvent*) override {
        const std::optional<QRectF> rect = thumb_.thumbRect(width());
        const double opacity = fade_.currentValue().toDouble();
        // A hidden thumb still has a rectangle, so the opacity decides too.
        if (!rect || opacity <= 0) {
            return;
        }
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setOpacity(opacity);
        QColor colour = palette().color(QPalette::WindowText);
        colour.setAlphaF(thumbAlpha);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colour);
        const double radius = rect->width() / 2;
        painter.drawRoundedRect(*rect, radius, radius);
    }

private:
    const ScrollThumb& thumb_;
    const QVariantAnimation& fade_;
};

// The thumb only mirrors the scroll position, which the list itself conveys: assistive tools skip it.
class InvisibleToAssistiveTools final : public QAccessibleWidget {
public:
    using QAccessibleWidget::QAccessibleWidget;
    QAccessible::State state() const override {
        QAccessible::State state = QAccessibleWidget::state();
        state.invisible = true;
        return state;
    }
};

QAccessibleInterface* thumbOverlayAccessibility(const QString&, QObject* object) {
    if (auto* overlay = dynamic_cast<ThumbOverlay*>(object)) {
        return new InvisibleToAssistiveTools(overlay);
    }
    // Null leaves the object to Qt's other accessibility factories.
    return nullptr;
}

} // namespace

ThinScrollView::ThinScrollView(std::function<void(double y)> onOverscroll, QWidget* content, QWidget* parent)
    : ThinScrollView(std::move(onOverscroll), content, Environment{}, parent) {}

ThinScrollView::ThinScrollView(std::function<void(double y)> onOverscroll, QWidget* content,
                               Environment environment, QWidget* parent)
    : QAbstractScrollArea(parent), onOverscroll_(std::move(onOverscroll)), content_(content),
      env_(std::move(environment)), fade_(new QVariantAnimation(this)),
      thumb_([this](std::chrono::milliseconds delay,
                    std::function<void()> work) { env_.schedule(delay, std::move(work)); },
             [this](bool visible) { fadeThumb(visible); }) {
    // The thumb's callback looks up `env_.schedule` only when it runs, so a default filled in here
    // still reaches it.
    if (!env_.schedule) {
        env_.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            // With the view as context object, timers still pending at its destruction never fire.
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    if (env_.clock == nullptr) {
        env_.clock = &SystemClock::shared();
    }
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The list's keys reach it through the panel; a click in the list must not take the search field's focus.
    setFocusPolicy(Qt::NoFocus);
    viewport()->setAutoFillBackground(false);

    // Zero at both ends keeps the thumb unseen until the first fade.
    fade_->setStartValue(0.0);
    fade_->setEndValue(0.0);
    fade_->setDuration(0);
    // The factory belongs to the whole application, so it is installed once, however many views
    // are made.
    static const bool accessibilityInstalled = [] {
        QAccessible::installFactory(thumbOverlayAccessibility);
        return true;
    }();
    Q_UNUSED(accessibilityInstalled);
    overlay_ = new ThumbOverlay(thumb_, *fade_, this);
    connect(fade_, &QVariantAnimation::valueChanged, overlay_, [this] { overlay_->update(); });

    if (content_) {
        // The viewport becomes the content's parent and so its owner; `content_` turns null if the
        // content is deleted earlier, hence the checks elsewhere.
        content_->setParent(viewport());
        content_->show();
    }
}

ThinScrollView::~ThinScrollView() = default;

double ThinScrollView::contentHeightFor(int width) const {
    if (!content_) {
        return 0;
    }
    // A widget without a layout or hint of its own may answer -1, which the line below turns into
    // 0.
    const int natural =
        content_->hasHeightForWidth() ? content_->heightForWidth(width) : content_->sizeHint().height();
    return std::max(natural, 0);
}

double ThinScrollView::maxScrolled() const {
    return std::max(0.0, contentHeightFor(viewport()->width()) - viewport()->height());
}

void ThinScrollView::layoutContent() {
    const QSize area = viewport()->size();
    // The content may have shrunk or the area grown since the last scroll: with content going from
    // 800 to 600 in an area of 300, a distance of 400 becomes 300.
    scrolled_ = std::clamp(scrolled_, 0.0, maxScrolled());
    const double origin = scrollOrigin();
    if (content_) {
        const int height =
            std::max(static_cast<int>(std::ceil(contentHeightFor(area.width()))), area.height());
        const QRect frame(0, static_cast<int>(std::lround(-origin)), area.width(), height);
        if (frame != content_->geometry()) {
            content_->setGeometry(frame);
        }
    }

    // Both are no-ops for unchanged values, so they need no check of their own.
    thumb_.viewportChanged(area.height());
    thumb_.contentFrameChanged(-origin, content_ ? content_->height() : 0);
    overlay_->update();

    // The first report goes out even for origin 0, but not before the area has a size.
    const bool originMoved = !reported_ || origin != reportedOrigin_;
    const bool resized = reported_ && area != reportedViewport_;
    if (!reported_ && area.isEmpty()) {
        return;
    }
    if (originMoved || resized) {
        // Recorded before the call, so a listener that causes another layout with the same values
        // is not called again.
        reported_ = true;
        reportedOrigin_ = origin;
        reportedViewport_ = area;
        if (onOverscroll_) {
            onOverscroll_(origin);
        }
    }
}

void ThinScrollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    overlay_->setGeometry(viewport()->geometry());
    overlay_->raise();
    layoutContent();
}

void ThinScrollView::showEvent(QShowEvent* event) {
    QAbstractScrollArea::showEvent(event);
    // Qt posts no layout request to a parent that is not visible, so a height that changed
    // meanwhile is picked up here.
    layoutContent();
}

bool ThinScrollView::event(QEvent* event) {
    // No frame and no scroll bars to draw, yet the area's own handler would begin a painter for the frame
    // at every repaint of the rows it holds.
    if (event->type() == QEvent::Paint) {
        return true;
    }
    return QAbstractScrollArea::event(event);
}

bool ThinScrollView::viewportEvent(QEvent* event) {
    // The content's `updateGeometry()` posts this event to its parent, the viewport.
    if (event->type() == QEvent::LayoutRequest) {
        layoutContent();
        return true;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void ThinScrollView::enterEvent(QEnterEvent* event) {
    QAbstractScrollArea::enterEvent(event);
    thumb_.pointerEntered();
}

void ThinScrollView::wheelEvent(QWheelEvent* event) {
    event->accept();
    // Positive: the content moves down, toward its top.
    double delta = 0;
    if (!event->pixelDelta().isNull()) {
        delta = event->pixelDelta().y();
    } else {
        // Qt counts 120 per wheel notch, so one notch at 3 lines scrolls 1 * 3 * 16 = 48 points.
        delta = event->angleDelta().y() / 120.0 * QApplication::wheelScrollLines() * pointsPerWheelLine;
    }
    if (delta != 0) {
        scrollBy(delta);
    }
    if (event->phase() == Qt::ScrollEnd) {
        releasePull();
    }
}

// Scrolling up uses the scrolled distance first and pulls with what is left: from 30, a delta of
// 50 takes 30 and pulls by 20. Scrolling down undoes the pull first: with 20 pulled, -50 leaves a
// rest of -30, which scrolls the content down by 30.
void ThinScrollView::scrollBy(double delta) {
    const double height = viewport()->height();
    if (delta > 0) {
        const double taken = std::min(scrolled_, delta);
        scrolled_ -= taken;
        if (delta > taken) {
            pull_.scroll(delta - taken, height);
            armRelease();
        }
    } else {
        double rest = delta;
        if (pull_.overscroll() > 0) {
            rest = pull_.scroll(delta, height);
            armRelease();
        }
        scrolled_ = std::min(scrolled_ - rest, maxScrolled());
    }
    layoutContent();
}

void ThinScrollView::armRelease() {
    // Every new step outdates the waiting releases, so only the one armed last acts.
    const std::int64_t generation = ++wheelGeneration_;
    env_.schedule(pullReleaseDelay, [self = QPointer(this), generation] {
        if (self && self->wheelGeneration_ == generation) {
            self->releasePull();
        }
    });
}

void ThinScrollView::releasePull() {
    // Outdates a release still waiting, which would otherwise restart the spring midway.
    ++wheelGeneration_;
    pull_.release(env_.clock->monotonicNow());
    layoutContent();
    if (pull_.isReturning()) {
        scheduleFrame();
    }
}

// Keeps at most one frame pending. The flag is cleared before the frame does its work, so that it
// can schedule the next; the chain ends once the pull rests or a new scroll stops the return.
void ThinScrollView::scheduleFrame() {
    if (frameScheduled_) {
        return;
    }
    frameScheduled_ = true;
    env_.schedule(frameInterval, [self = QPointer(this)] {
        if (!self) {
            return;
        }
        self->frameScheduled_ = false;
        if (!self->pull_.isReturning()) {
            return;
        }
        self->pull_.advance(self->env_.clock->monotonicNow());
        self->layoutContent();
        if (self->pull_.isReturning()) {
            self->scheduleFrame();
        }
    });
}

void ThinScrollView::fadeThumb(bool visible) {
    // Read before the new end values alter it. A fade reversed at 0.4 goes on from 0.4 instead of
    // jumping.
    const double from = fade_->currentValue().toDouble();
    fade_->stop();
    fade_->setStartValue(from);
    fade_->setEndValue(visible ? 1.0 : 0.0);
    fade_->setDuration(visible ? 150 : 400);
    fade_->setEasingCurve(QEasingCurve::OutCubic);
    fade_->start();
}

} // namespace sorv
