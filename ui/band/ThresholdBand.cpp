/*
 * Lays out the quit button and the memory and CPU rows, and keeps them in step with the monitor
 * and the popover's state. A monitor change runs refresh(), which passes loads and limits to the
 * bars and labels; history and flash changes run only refreshLabels(), and open count or dismissal
 * changes run updateTip(). In the other direction, the host functions built in makeBar write a new
 * limit to the monitor and have it reselect its rows.
 */
#include "ui/band/ThresholdBand.h"

#include "analytics/Analytics.h"
#include "monitor/ProcessMonitor.h"
#include "panel/PopoverState.h"
#include "platform/UserDefaults.h"
#include "ui/band/CoachMark.h"
#include "ui/band/CoachMarkBubble.h"
#include "ui/band/ListThresholdBar.h"
#include "ui/band/MetricLabel.h"
#include "ui/band/TwoLinesTip.h"
#include "ui/kit/AccessibleParts.h"
#include "ui/kit/PlainButton.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QShortcut>

#include <cmath>
#include <utility>

namespace sorv {

namespace {

// Cuts the limit as MetricLabel::limitText does, so the reported number equals the one on screen;
// a limit that is not finite becomes 0.
std::int64_t wholeLimit(double limit) {
    return std::isfinite(limit) ? static_cast<std::int64_t>(std::trunc(limit)) : 0;
}

} // namespace

// The tip is due on the third, fourth and fifth opening, unless it was dismissed or turned off for
// good.
bool ThresholdBand::showsTwoLinesTip(std::int64_t openCount, bool hidesForever, bool dismissed) {
    return openCount >= 3 && openCount <= 5 && !hidesForever && !dismissed;
}

// makeBar runs inside the initialiser list and uses monitor_ and the two flashes, so those members
// have to be initialised before the bars.
ThresholdBand::ThresholdBand(ProcessMonitor& monitor, PopoverState& state, Environment environment,
                             QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state), env_(std::move(environment)),
      showsMemoryValue_(env_.schedule), showsCPUValue_(env_.schedule),
      quitButton_(new PlainButton(QStringLiteral("Ctrl+Q"), LoadColors::Level::tertiary, this)),
      quitShortcut_(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), this)),
      ramLabel_(new MetricLabel(LoadMetric::memory, this)), cpuLabel_(new MetricLabel(LoadMetric::cpu, this)),
      ramBar_(makeBar(LoadMetric::memory, showsMemoryValue_)),
      cpuBar_(makeBar(LoadMetric::cpu, showsCPUValue_)) {
    // Empty entries of the environment are filled in before anything below can call them;
    // updateTip() at the end already needs the defaults and presentTip.
    if (!env_.defaults) {
        env_.defaults = std::make_shared<platform::UserDefaults>();
    }
    if (!env_.reportUi) {
        env_.reportUi = [](const std::string& element, const AnalyticsProperties& properties) {
            Analytics::ui(element, properties);
        };
    }
    if (!env_.quit) {
        env_.quit = [] { QCoreApplication::quit(); };
    }
    if (!env_.now) {
        env_.now = [] { return SystemClock::shared().wallNow(); };
    }
    if (!env_.presentTip) {
        // Made at the first presentation; a child of the bar, it goes with it.
        env_.presentTip = [mark = QPointer<CoachMark>(), room = env_.tipRoom](
                              QWidget* anchor, bool presented, std::function<QWidget*()> tip) mutable {
            // A request to hide creates nothing if no mark exists yet. The QPointer becomes null
            // when the mark is deleted along with its bar, so a later call does not touch a dead
            // object.
            if (!mark && presented) {
                mark = new CoachMark(anchor, std::move(tip));
                mark->setRoom(room);
            }
            if (mark) {
                mark->setPresented(presented);
            }
        };
    }

    quitButton_->setAccessibleName(QStringLiteral("Quit"));
    // Each bar carries its row's accessibility; the label beside it only repeats it.
    AccessibleParts::exposeOnlyShownParts(this);
    AccessibleParts::setDecoration(ramLabel_);
    AccessibleParts::setDecoration(cpuLabel_);
    connect(quitButton_, &QAbstractButton::clicked, this, [this] { quit(); });
    // Works wherever the focus is within the active window, not just on this widget.
    quitShortcut_->setContext(Qt::WindowShortcut);
    connect(quitShortcut_, &QShortcut::activated, this, [this] { quit(); });

    monitorSubscription_ = monitor_.objectChanged().connect([this] { refresh(); });
    historySubscription_ = state_.showsHistory.onAssign([this](bool) { refreshLabels(); });
    memoryFlashSubscription_ = showsMemoryValue_.shows().onAssign([this](bool) { refreshLabels(); });
    cpuFlashSubscription_ = showsCPUValue_.shows().onAssign([this](bool) { refreshLabels(); });
    openCountSubscription_ = state_.openCount.onAssign([this](std::int64_t) { updateTip(); });
    dismissedSubscription_ = state_.isTwoLinesTipDismissed.onAssign([this](bool) { updateTip(); });
    // Brings the bars, labels and tip to the present state without waiting for the first change.
    refresh();
    updateTip();
}

// The child widgets are deleted later, in QWidget's destructor, so cpuBar_ is still a valid anchor
// here. Hiding needs no tip, hence the empty factory.
ThresholdBand::~ThresholdBand() {
    if (tipShown_ && env_.presentTip) {
        env_.presentTip(cpuBar_, false, {});
    }
}

ListThresholdBar* ThresholdBand::makeBar(LoadMetric metric, ValueFlash& flash) {
    ThresholdDrag::Host host;
    const bool memory = metric == LoadMetric::memory;
    ProcessMonitor& monitor = monitor_;
    host.threshold = [&monitor, memory] {
        return memory ? monitor.memoryThreshold()() : monitor.visibilityThreshold()();
    };
    host.setThreshold = [&monitor, memory](double limit) {
        if (memory) {
            monitor.setMemoryThreshold(limit);
        } else {
            monitor.setVisibilityThreshold(limit);
        }
    };
    // The list follows the limit at every step, before the next tick.
    host.onDrag = [&monitor] { monitor.reselectRows(); };
    // The threshold function is copied into this closure, so it has to be set before this line and
    // stays usable after `host` is moved into the bar. Reporting sits here and not in onDrag, so
    // the steps of a drag are not reported one by one.
    host.onRelease = [this, memory, threshold = host.threshold] {
        monitor_.reselectRows();
        report(memory ? "threshold_ram_set" : "threshold_cpu_set", {{"value", wholeLimit(threshold())}});
    };
    return new ListThresholdBar(memory ? QStringLiteral("Memory") : QStringLiteral("CPU"), std::move(host),
                                flash, defaultLimit, ListThresholdBar::Style{}, this);
}

void ThresholdBand::report(const std::string& element, const AnalyticsProperties& properties) const {
    env_.reportUi(element, properties);
}

void ThresholdBand::quit() {
    // Reported before the application goes.
    report("quit_button");
    env_.quit();
}

void ThresholdBand::setButtonsWidth(double width) {
    // Written as a negated comparison so that NaN is turned away along with zero and negative
    // widths.
    if (!(width > 0) || width == buttonsWidth_) {
        return;
    }
    buttonsWidth_ = width;
    updateGeometry();
    // The band's own size may stay the same, in which case Qt sends no resize event; the handler
    // ignores its argument, so null is fine.
    resizeEvent(nullptr);
}

int ThresholdBand::barWidth() const {
    return buttonsWidth_ > 0 ? static_cast<int>(std::lround(buttonsWidth_)) : defaultBarWidth;
}

// A key that was never stored counts as false, so the tip is allowed by default.
bool ThresholdBand::hidesTwoLinesTipForever() const {
    return env_.defaults->boolValue(hidesTwoLinesTipKey).value_or(false);
}

void ThresholdBand::refresh() {
    ramBar_->setLoad(monitor_.memoryPressure()(), 0, monitor_.memoryZone());
    cpuBar_->setLoad(monitor_.busyPercent()(), monitor_.systemPercent()(), monitor_.cpuZone()());
    ramLabel_->setLimit(monitor_.memoryThreshold()());
    cpuLabel_->setLimit(monitor_.visibilityThreshold()());
    refreshLabels();
}

void ThresholdBand::refreshLabels() {
    const bool history = state_.showsHistory();
    for (MetricLabel* label : {ramLabel_, cpuLabel_}) {
        const bool memory = label->metric() == LoadMetric::memory;
        label->setShown((memory ? showsMemoryValue_ : showsCPUValue_).shows()(), history);
        // The series is fetched only while the history is shown. When it is switched off the label
        // keeps its last values, so the line still has something to draw as it fades out; a
        // missing series clears it.
        if (history) {
            const auto series = monitor_.systemHistory().series(ProcessMonitor::systemKey(label->metric()),
                                                                std::nullopt, env_.now());
            label->setHistory(series ? HistoryValues(series->begin(), series->end()) : HistoryValues{});
        }
    }
}

TwoLinesTip* ThresholdBand::twoLinesTip() {
    // The tip's callbacks may run after the band is gone; the guarded pointer then turns them into
    // no-ops.
    QPointer<ThresholdBand> band(this);
    return new TwoLinesTip(
        [band] {
            if (band) {
                band->report("tip_dismiss");
                // This assignment reaches updateTip() through the subscription made in the
                // constructor. The stored default below has no such subscription, so that callback
                // calls updateTip() itself.
                band->state_.isTwoLinesTipDismissed = true;
            }
        },
        [band] {
            if (band) {
                band->report("tip_never");
                band->env_.defaults->setBool(hidesTwoLinesTipKey, true);
                band->updateTip();
            }
        });
}

void ThresholdBand::updateTip() {
    const bool shown =
        showsTwoLinesTip(state_.openCount(), hidesTwoLinesTipForever(), state_.isTwoLinesTipDismissed());
    const bool changed = shown != tipShown_;
    tipShown_ = shown;
    // While the tip is due it is presented again at each call, but it is hidden only once: counts
    // of 2, 3, 4, 6 and 7 lead to nothing, present, present, hide, nothing.
    if (env_.presentTip && (shown || changed)) {
        env_.presentTip(cpuBar_, shown, [this]() -> QWidget* { return twoLinesTip(); });
    }
}

int ThresholdBand::rowHeight() const {
    return std::max({cpuBar_->height(), ramLabel_->sizeHint().height(), cpuLabel_->sizeHint().height()});
}

// Computes positions without moving anything, so sizeHint() and resizeEvent() share the same
// arithmetic. The rows are placed from the right edge: for a width of 330 and bars of 122, the
// labels start at 330 - padding - 64 - 122.
ThresholdBand::Layout ThresholdBand::layoutFor(int width) const {
    Layout out;
    const int row = rowHeight();
    const int labelWidth = MetricLabel::columnWidth + MetricLabel::trailingPadding;
    const int gridLeft = width - padding - labelWidth - barWidth();
    // The quit button stands on the RAM label's baseline; should it reach above the padding, everything
    // moves down.
    const QSize quit = quitButton_->sizeHint();
    int top = padding;
    // If the row's baseline is at 11 and the button's at 14, the button would start 3 pixels above
    // the padding; the rows then move down by 3 and the button starts at the padding, with the
    // baselines still aligned.
    int quitTop = top + ramLabel_->baseline(row) - quitButton_->baseline();
    if (quitTop < padding) {
        top += padding - quitTop;
        quitTop = padding;
    }
    out.quit = QRect(QPoint(padding, quitTop), quit);
    out.ramLabel = QRect(gridLeft, top, labelWidth, row);
    out.ramBar = QRect(gridLeft + labelWidth, top, barWidth(), row);
    const int cpuTop = top + row + rowSpacing;
    out.cpuLabel = QRect(gridLeft, cpuTop, labelWidth, row);
    out.cpuBar = QRect(gridLeft + labelWidth, cpuTop, barWidth(), row);
    // QRect::bottom() is the last row inside the rectangle, so 1 is added to get the edge below
    // it.
    out.height = std::max(cpuTop + row, out.quit.bottom() + 1) + padding;
    return out;
}

QSize ThresholdBand::sizeHint() const {
    constexpr int panelWidth = 330;
    // The height does not depend on the width passed in, so the value computed for 330 holds for
    // other widths too.
    return {panelWidth, layoutFor(panelWidth).height};
}

void ThresholdBand::resizeEvent(QResizeEvent*) {
    const Layout placed = layoutFor(width());
    quitButton_->setGeometry(placed.quit);
    ramLabel_->setGeometry(placed.ramLabel);
    cpuLabel_->setGeometry(placed.cpuLabel);
    // The bars are placed by their tracks, which line up with the grid while the thumbs' overhang
    // reaches into the label's trailing padding.
    ramBar_->setTrackGeometry(placed.ramBar);
    cpuBar_->setTrackGeometry(placed.cpuBar);
}

void ThresholdBand::changeEvent(QEvent* event) {
    // Row heights and the quit button's position come from font metrics, so the parent has to ask
    // for the size hint again.
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace sorv
