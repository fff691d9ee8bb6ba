#include "ui/MenuBarContentView.h"

#include "app/analytics/Analytics.h"
#include "ui/ContentHeights.h"
#include "ui/HeightSpring.h"
#include "ui/SearchRowView.h"

#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {
namespace {

// Stands in the threshold band's place: the machine's CPU and RAM against their limits, one line each.
class MachineLines final : public QWidget {
public:
    MachineLines(ProcessMonitor& monitor, QWidget* parent) : QWidget(parent), monitor_(monitor) {}

    int lineHeight() const { return fontMetrics().height() + 6; }
    QSize sizeHint() const override {
        return {MenuBarContentView::contentWidth, 2 * MenuBarContentView::padding + 2 * lineHeight()};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        const int padding = MenuBarContentView::padding;
        int y = padding;
        const auto line = [&](const QString& name, double value, double limit) {
            const QRect area(padding, y, width() - 2 * padding, lineHeight());
            painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter, name);
            painter.drawText(area, Qt::AlignRight | Qt::AlignVCenter,
                             QStringLiteral("%1% / %2%").arg(std::lround(value)).arg(std::lround(limit)));
            y += lineHeight();
        };
        line(QStringLiteral("CPU"), monitor_.busyPercent()(), monitor_.visibilityThreshold()());
        line(QStringLiteral("RAM"), monitor_.memoryPressure()(), monitor_.memoryThreshold()());
    }

private:
    ProcessMonitor& monitor_;
};

} // namespace

MenuBarContentView::MenuBarContentView(ProcessMonitor& monitor, PopoverState& state, Environment environment,
                                       QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state), env_(std::move(environment)),
      band_(new MachineLines(monitor, this)), searchRow_(new SearchRowView(this)),
      scrollArea_(new QScrollArea(this)), list_(nullptr), heightAnimation_(new QVariantAnimation(this)) {
    setFixedWidth(contentWidth);
    if (!env_.reportUi) {
        env_.reportUi = [](const std::string& element, const AnalyticsProperties& properties) {
            Analytics::ui(element, properties);
        };
    }
    if (env_.rows == nullptr) {
        monitorRows_ = std::make_unique<MonitorRowSource>(monitor_);
        env_.rows = monitorRows_.get();
    }
    if (env_.defaults) {
        buttonsWidth_ = env_.defaults->doubleValue(buttonsWidthKey).value_or(0);
    }

    list_ = new ProcessListView(*env_.rows, state_, env_.list);
    scrollArea_->setFrameShape(QFrame::NoFrame);
    scrollArea_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scrollArea_->setWidget(list_);
    scrollArea_->setWidgetResizable(true);
    // Never shorter than its rows: a longer list scrolls.
    list_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    scrollArea_->viewport()->setAutoFillBackground(false);
    list_->setAutoFillBackground(false);
    connect(list_, &ProcessListView::displayedRowCountChanged, this,
            [this](qint64 count) { rowCountReported(count); });
    connect(list_, &ProcessListView::buttonsWidthChanged, this,
            [this](double width) { buttonsWidthReported(width); });
    displayedRowCount_ = static_cast<std::int64_t>(list_->model().displayed().size());

    searchRow_->setVisible(state_.isSearchRevealed());
    connect(searchRow_->field(), &QLineEdit::textEdited, this,
            [this](const QString& text) { state_.searchQuery = text.toStdString(); });
    querySubscription_ = state_.searchQuery.onAssign([this](const std::string& query) {
        const QString text = QString::fromStdString(query);
        if (searchRow_->field()->text() != text) {
            searchRow_->field()->setText(text);
        }
    });
    revealedSubscription_ = state_.isSearchRevealed.onAssign([this](bool revealed) {
        searchRow_->setVisible(revealed);
        listHeightMayChange();
        layoutSections();
        updateGeometry();
    });
    // A request is served one turn of the event loop later, once the row is shown.
    focusSubscription_ = state_.requestSearchFocus.onAssign([this](bool requested) {
        if (requested) {
            QTimer::singleShot(0, this, [this] { serveSearchFocus(); });
        }
    });
    userHeightSubscription_ =
        state_.userHeight.onAssign([this](const std::optional<double>&) { listHeightMayChange(); });
    const auto repaintBand = [this](double) { band_->update(); };
    busySubscription_ = monitor_.busyPercent().onAssign(repaintBand);
    pressureSubscription_ = monitor_.memoryPressure().onAssign(repaintBand);
    limitSubscription_ = monitor_.visibilityThreshold().onAssign(repaintBand);
    memoryLimitSubscription_ = monitor_.memoryThreshold().onAssign(repaintBand);

    // The hidden "Search" button: only its shortcut is there.
    auto* search = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_F), this);
    search->setContext(Qt::WindowShortcut);
    connect(search, &QShortcut::activated, this, [this] { revealSearchFromKeyboard(); });

    heightAnimation_->setEasingCurve(HeightSpring::easing());
    heightAnimation_->setDuration(HeightSpring::durationMs());
    connect(heightAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        shownListHeight_ = value.toDouble();
        layoutSections();
        updateGeometry();
    });

    bandHeight_ = band_->sizeHint().height();
    shownListHeight_ = listHeight();
    layoutSections();
}

MenuBarContentView::~MenuBarContentView() = default;

int MenuBarContentView::lineHeight() const {
    return static_cast<const MachineLines*>(band_)->lineHeight();
}

double MenuBarContentView::autoHeight() const {
    return ContentHeights::autoHeight(displayedRowCount_);
}

double MenuBarContentView::listHeight() const {
    return ContentHeights::listHeight(state_.userHeight(), bandHeight_, state_.isSearchRevealed(),
                                      displayedRowCount_);
}

QSize MenuBarContentView::sizeHint() const {
    const double search = state_.isSearchRevealed() ? ContentHeights::searchRowHeight : 0;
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
        return;
    }
    buttonsWidth_ = width;
    if (env_.defaults) {
        env_.defaults->setDouble(buttonsWidthKey, width);
    }
}

void MenuBarContentView::listHeightMayChange() {
    const double target = listHeight();
    const bool springs = !state_.userHeight() && isVisible();
    if (springs) {
        const bool running = heightAnimation_->state() == QAbstractAnimation::Running;
        if (running ? heightAnimation_->endValue().toDouble() == target : shownListHeight_ == target) {
            return;
        }
        heightAnimation_->stop();
        heightAnimation_->setStartValue(shownListHeight_);
        heightAnimation_->setEndValue(target);
        heightAnimation_->start();
        return;
    }
    heightAnimation_->stop();
    if (shownListHeight_ != target) {
        shownListHeight_ = target;
        layoutSections();
        updateGeometry();
    }
}

void MenuBarContentView::revealSearchIfPulled(double y) {
    if (!(y < -ContentHeights::searchPullDistance) || state_.isSearchRevealed()) {
        return;
    }
    state_.isSearchRevealed = true;
    state_.requestSearchFocus = true;
    report("search_open", {{"via", std::string("pull")}});
}

void MenuBarContentView::revealSearchFromKeyboard() {
    if (!state_.isSearchRevealed()) {
        state_.isSearchRevealed = true;
        report("search_open", {{"via", std::string("shortcut")}});
    }
    state_.requestSearchFocus = true;
}

void MenuBarContentView::serveSearchFocus() {
    if (!state_.requestSearchFocus()) {
        return;
    }
    if (searchRow_->isVisible()) {
        searchRow_->field()->setFocus(Qt::ShortcutFocusReason);
    }
    state_.requestSearchFocus = false;
}

void MenuBarContentView::report(const std::string& element, const AnalyticsProperties& properties) {
    env_.reportUi(element, properties);
}

void MenuBarContentView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutSections();
}

void MenuBarContentView::layoutSections() {
    const int bandHeight = band_->sizeHint().height();
    if (bandHeight != bandHeight_) {
        bandHeight_ = bandHeight;
        listHeightMayChange();
    }
    int y = 0;
    band_->setGeometry(0, y, contentWidth, bandHeight);
    y += bandHeight + static_cast<int>(ContentHeights::dividerHeight);
    if (state_.isSearchRevealed()) {
        searchRow_->setGeometry(searchRowHorizontalPadding, y + searchRowVerticalPadding,
                                contentWidth - 2 * searchRowHorizontalPadding, searchRowHeight);
        y += static_cast<int>(ContentHeights::searchRowHeight);
    }
    scrollArea_->setGeometry(0, y, contentWidth, static_cast<int>(std::lround(shownListHeight_)));
    update();
}

void MenuBarContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QColor line = palette().color(QPalette::WindowText);
    line.setAlphaF(0.12);
    int y = bandHeight_ > 0 ? static_cast<int>(bandHeight_) : band_->height();
    painter.fillRect(0, y, contentWidth, 1, line);
    if (state_.isSearchRevealed()) {
        y += 1 + searchRowVerticalPadding * 2 + searchRowHeight;
        painter.fillRect(0, y, contentWidth, 1, line);
    }
}

} // namespace sorv
