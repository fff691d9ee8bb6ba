/*
 * Stacks the threshold band, the search row's slot and the scrolling process list at a fixed
 * width, with thin lines between them. Changes in the row count, the user's height, the band or
 * the search row lead to listHeightMayChange(), which springs or jumps the shown list height to
 * its new target. layoutSections() then places the parts from the values on show, and
 * updateGeometry() has the parent read sizeHint() again. The search row opens and closes through
 * state_.isSearchRevealed, whose subscription does the visible work whoever assigns it.
 */
#include "ui/MenuBarContentView.h"

#include "analytics/Analytics.h"
#include "panel/PanelGeometry.h"
#include "panel/PopoverPanelController.h"
#include "ui/band/CoachMarkPlacement.h"
#include "ui/kit/AccessibleParts.h"
#include "ui/kit/ContentHeights.h"
#include "ui/kit/HeightSpring.h"
#include "ui/scroll/ThinScrollView.h"
#include "ui/search/SearchRowTransition.h"
#include "ui/search/SearchRowView.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPaintEvent>
#include <QPainter>
#include <QShortcut>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

MenuBarContentView::MenuBarContentView(ProcessMonitor& monitor, PopoverState& state, Environment environment,
                                       QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state), env_(std::move(environment)),
      heightAnimation_(new QVariantAnimation(this)), searchReveal_(state.isSearchRevealed() ? 1 : 0, [this] {
          layoutSections();
          updateGeometry();
      }) {
    setFixedWidth(contentWidth);
    // The search row, while hidden, is no stop for a screen reader.
    AccessibleParts::exposeOnlyShownParts(this);
    // Filled in before the band's environment is made, so that the band inherits it and report()
    // can call it without a test.
    if (!env_.reportUi) {
        env_.reportUi = [](const std::string& element, const AnalyticsProperties& properties) {
            Analytics::ui(element, properties);
        };
    }
    // The fallback source is owned by monitorRows_; env_.rows is a plain pointer either way, so a
    // source passed in stays the caller's and must outlive its use by the list.
    if (env_.rows == nullptr) {
        monitorRows_ = std::make_unique<MonitorRowSource>(monitor_);
        env_.rows = monitorRows_.get();
    }
    if (env_.defaults) {
        buttonsWidth_ = env_.defaults->doubleValue(buttonsWidthKey).value_or(0);
    }

    // A copy in which only the gaps are filled: what the caller set for the band goes before what
    // is borrowed from the list or from this view.
    ThresholdBand::Environment bandEnv = env_.band;
    if (!bandEnv.defaults) {
        bandEnv.defaults = env_.defaults;
    }
    if (!bandEnv.reportUi) {
        bandEnv.reportUi = env_.reportUi;
    }
    if (!bandEnv.schedule) {
        bandEnv.schedule = env_.list.schedule;
    }
    if (!bandEnv.now && env_.list.clock) {
        bandEnv.now = [clock = env_.list.clock] { return clock->wallNow(); };
    }
    if (!bandEnv.tipRoom && env_.list.controller != nullptr) {
        bandEnv.tipRoom = [controller = env_.list.controller](const QWidget&) {
            const PanelGeometry::TipRoom room = controller->tipRoom();
            return CoachMarkPlacement::Room{QRectF(room.area), room.above};
        };
    }
    band_ = new ThresholdBand(monitor_, state_, std::move(bandEnv), this);
    // Before any row is measured in this run, the bars take the width kept from an earlier one.
    band_->setButtonsWidth(buttonsWidth_);

    searchSlot_ = new QWidget(this);
    searchFade_ = new QGraphicsOpacityEffect(searchSlot_);
    searchFade_->setEnabled(false);
    searchSlot_->setGraphicsEffect(searchFade_);
    searchRow_ = new SearchRowView(state_, searchSlot_);
    searchRow_->setVisible(state_.isSearchRevealed());

    list_ = new ProcessListView(*env_.rows, state_, env_.list);
    list_->setAutoFillBackground(false);
    connect(list_, &ProcessListView::displayedRowCountChanged, this,
            [this](qint64 count) { rowCountReported(count); });
    connect(list_, &ProcessListView::buttonsWidthChanged, this,
            [this](double width) { buttonsWidthReported(width); });
    // The signal tells only of later changes, so the count at the start is read here.
    displayedRowCount_ = static_cast<std::int64_t>(list_->model().displayed().size());
    // Rows already listed were measured while the list was being built, before anyone listened.
    buttonsWidthReported(list_->buttonsWidth());

    ThinScrollView::Environment scrollEnv;
    scrollEnv.schedule = env_.list.schedule;
    scrollEnv.clock = env_.list.clock.get();
    scrollView_ = new ThinScrollView([this](double y) { revealSearchIfPulled(y); }, list_, scrollEnv, this);

    revealedSubscription_ =
        state_.isSearchRevealed.onAssign([this](bool revealed) { searchRevealedChanged(revealed); });
    userHeightSubscription_ =
        state_.userHeight.onAssign([this](const std::optional<double>&) { listHeightMayChange(); });

    // The hidden "Search" button: only its shortcut is there.
    auto* search = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_F), this);
    // Works wherever the focus is within the active window.
    search->setContext(Qt::WindowShortcut);
    connect(search, &QShortcut::activated, this, [this] { revealSearchFromKeyboard(); });

    heightAnimation_->setEasingCurve(HeightSpring::easing());
    heightAnimation_->setDuration(HeightSpring::durationMs());
    connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownListHeight_ = value.toDouble();
        layoutSections();
        updateGeometry();
    });

    // The band's height comes first: listHeight() uses it, and layoutSections() would otherwise
    // take the first measure for a change.
    bandHeight_ = band_->sizeHint().height();
    shownListHeight_ = listHeight();
    layoutSections();
}

MenuBarContentView::~MenuBarContentView() = default;

double MenuBarContentView::autoHeight() const {
    return ContentHeights::autoHeight(displayedRowCount_);
}

// The height to aim at; shownListHeight_ lags behind it while the spring runs.
double MenuBarContentView::listHeight() const {
    return ContentHeights::listHeight(state_.userHeight(), bandHeight_, state_.isSearchRevealed(),
                                      displayedRowCount_);
}

QSize MenuBarContentView::sizeHint() const {
    // Built from the values on show, not their targets, so that the view grows along with both
    // animations instead of leaping ahead of them.
    const double search = SearchRowTransition::frame(searchReveal_.value()).slotHeight;
    const double height = bandHeight_ + ContentHeights::dividerHeight + search + shownListHeight_;
    return {contentWidth, static_cast<int>(std::lround(height))};
}

void MenuBarContentView::rowCountReported(qint64 count) {
    // Kept in both height modes, so the auto height is right the moment the user height is cleared.
    displayedRowCount_ = count;
    listHeightMayChange();
}

void MenuBarContentView::buttonsWidthReported(double width) {
    // An empty list reports nothing worth keeping: the last measured width survives it and a restart.
    if (!(width > 0) || !std::isfinite(width)) {
        // Zero, negative and NaN widths all fail the comparison with zero, which is why it is
        // written as a negation; infinity is caught by isfinite().
        return;
    }
    buttonsWidth_ = width;
    band_->setButtonsWidth(width);
    if (env_.defaults) {
        env_.defaults->setDouble(buttonsWidthKey, width);
    }
}

void MenuBarContentView::listHeightMayChange() {
    const double target = listHeight();
    // Only the automatic height springs, and only when it can be seen. A height set by the user is
    // followed at once.
    const bool springs = !state_.userHeight() && isVisible();
    if (springs) {
        const bool running = heightAnimation_->state() == QAbstractAnimation::Running;
        // While the spring runs, its end is what counts, not the height on show. A second report
        // leading to the same target leaves it alone, as a restart would draw the movement out.
        if (running ? heightAnimation_->endValue().toDouble() == target : shownListHeight_ == target) {
            return;
        }
        heightAnimation_->stop();
        // Starts from the height on show, so a new target midway causes no jump: a spring from 200
        // to 300 that has reached 260 when the target becomes 220 goes on from 260 down to 220.
        heightAnimation_->setStartValue(shownListHeight_);
        heightAnimation_->setEndValue(target);
        heightAnimation_->start();
        return;
    }
    // Stopped even when the height already matches, or the next step of a running spring would
    // carry it away from the target.
    heightAnimation_->stop();
    if (shownListHeight_ != target) {
        shownListHeight_ = target;
        layoutSections();
        updateGeometry();
    }
}

void MenuBarContentView::revealSearchIfPulled(double y) {
    // The position is negative when the list is pulled down past its top. Once the row is open,
    // further positions of the same pull are ignored, so one pull reports one opening.
    if (!(y < -ContentHeights::searchPullDistance) || state_.isSearchRevealed()) {
        return;
    }
    // Revealed before the focus is asked for: the subscription shows the row during this
    // assignment, and a hidden field could not take the focus.
    state_.isSearchRevealed = true;
    state_.requestSearchFocus = true;
    report("search_open", {{"via", std::string("pull")}});
}

void MenuBarContentView::searchRevealedChanged(bool revealed) {
    const bool animates =
        revealed && revealAnimates_ && isVisible() && !(env_.list.reduceMotion && env_.list.reduceMotion());
    searchRow_->setVisible(revealed);
    if (animates) {
        searchReveal_.animateTo(1, SearchRowTransition::durationMs, easeOutCurve());
    } else {
        searchReveal_.jumpTo(revealed ? 1 : 0);
    }
    // Called after the reveal has changed, as the target depends on it. It lays out nothing when
    // the target is unchanged or a spring has only begun, so the layout follows here in any case.
    listHeightMayChange();
    layoutSections();
    updateGeometry();
}

void MenuBarContentView::revealSearchFromKeyboard() {
    if (!state_.isSearchRevealed()) {
        // Only this reveal is animated: a pull has already moved the list, and a dismissal is at once.
        revealAnimates_ = true;
        // The flag works because the subscription runs within this assignment; were it called
        // later, it would find the flag already cleared.
        state_.isSearchRevealed = true;
        revealAnimates_ = false;
        report("search_open", {{"via", std::string("shortcut")}});
    }
    // Outside the test, so that the shortcut brings the focus back to a row that is already open.
    state_.requestSearchFocus = true;
}

void MenuBarContentView::report(const std::string& element, const AnalyticsProperties& properties) {
    env_.reportUi(element, properties);
}

bool MenuBarContentView::event(QEvent* event) {
    // The band asks for another height when its font changes.
    if (event->type() == QEvent::LayoutRequest) {
        layoutSections();
        updateGeometry();
    }
    return QWidget::event(event);
}

void MenuBarContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSections();
}

// Places the parts from top to bottom. It runs on every step of the height spring, so it reads the
// current values and starts nothing unless the band's height has changed.
void MenuBarContentView::layoutSections() {
    const int bandHeight = band_->sizeHint().height();
    if (bandHeight != bandHeight_) {
        // Stored before the call below, which may come back into this method: the inner run then
        // finds the height unchanged and does not call again.
        bandHeight_ = bandHeight;
        listHeightMayChange();
    }
    int y = 0;
    band_->setGeometry(0, y, contentWidth, bandHeight);
    y += bandHeight + static_cast<int>(ContentHeights::dividerHeight);
    const SearchRowFrame search = SearchRowTransition::frame(searchReveal_.value());
    const int slotHeight = static_cast<int>(std::lround(search.slotHeight));
    searchSlot_->setGeometry(0, y, contentWidth, slotHeight);
    // Shown from the first frame, however small, so that the field can take the focus it was asked to.
    searchSlot_->setVisible(state_.isSearchRevealed() || slotHeight > 0);
    // The row keeps its full height while the slot grows; the slot, as its parent, clips what does
    // not fit yet.
    searchRow_->setGeometry(searchRowHorizontalPadding,
                            searchRowVerticalPadding + static_cast<int>(std::lround(search.rowOffset)),
                            contentWidth - 2 * searchRowHorizontalPadding, searchRowHeight);
    // The effect draws the row through an offscreen picture: only while it fades.
    searchFade_->setOpacity(search.opacity);
    searchFade_->setEnabled(search.opacity < 1);
    y += slotHeight;
    scrollView_->setGeometry(0, y, contentWidth, static_cast<int>(std::lround(shownListHeight_)));

    const std::pair<int, int> dividers = dividerRows();
    if (dividers != paintedDividers_) {
        // Both the old and the new places are repainted, the old to wipe the line and the new to
        // draw it. A row of -1 stands for no line.
        for (const int row :
             {paintedDividers_.first, paintedDividers_.second, dividers.first, dividers.second}) {
            if (row >= 0) {
                update(0, row, contentWidth, 1);
            }
        }
        paintedDividers_ = dividers;
    }
}

std::pair<int, int> MenuBarContentView::dividerRows() const {
    const int band = bandHeight_ > 0 ? static_cast<int>(bandHeight_) : band_->height();
    // Rounded just as in layoutSections(), so that the line keeps to the slot's edge. With a band
    // of 60 and a slot of 34.4, the lines are at 60 and 94; with the slot closed, the second is
    // -1.
    const int slot =
        static_cast<int>(std::lround(SearchRowTransition::frame(searchReveal_.value()).slotHeight));
    return {band, slot > 0 ? band + slot : -1};
}

void MenuBarContentView::paintEvent(QPaintEvent* event) {
    // Most repaints are of the rows and bars lying over this view; they leave the lines alone.
    const auto [band, search] = dividerRows();
    // The region itself is tested, not its bounding rectangle: two dirty patches, one above a line
    // and one below, would have a rectangle that covers the line though neither touches it.
    const QRegion& dirty = event->region();
    const bool bandLine = dirty.intersects(QRect(0, band, contentWidth, 1));
    const bool searchLine = search >= 0 && dirty.intersects(QRect(0, search, contentWidth, 1));
    if (!bandLine && !searchLine) {
        return;
    }
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    if (bandLine) {
        painter.fillRect(0, band, contentWidth, 1, line);
    }
    if (searchLine) {
        painter.fillRect(0, search, contentWidth, 1, line);
    }
}

} // namespace sorv
