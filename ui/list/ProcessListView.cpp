#include "ui/list/ProcessListView.h"

#include "panel/KeyablePanel.h"
#include "panel/PopoverPanelController.h"
#include "panel/PopoverState.h"
#include "ui/kit/AccessibleParts.h"
#include "ui/kit/AccessibleText.h"
#include "ui/list/ListKeyDecision.h"
#include "ui/list/ProcessRow.h"
#include "ui/list/UnfoldAnimator.h"
#include "ui/search/SearchRowView.h"

#include <QApplication>
#include <QEasingCurve>
#include <QEnterEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>
#include <utility>

namespace sorv {

// Sees every key press of the application before the focused widget does.
class ProcessListView::KeyFilter final : public QObject {
public:
    explicit KeyFilter(ProcessListView& view) : view_(view) { qApp->installEventFilter(this); }
    ~KeyFilter() override { qApp->removeEventFilter(this); }
    KeyFilter(const KeyFilter&) = delete;
    KeyFilter& operator=(const KeyFilter&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A press reaches the window first and its focus widget next; the list answers the widget's.
        if (event->type() != QEvent::KeyPress || !watched->isWidgetType()) {
            return false;
        }
        const auto* key = static_cast<const QKeyEvent*>(event);
        return view_.handleKeyPress(static_cast<QWidget*>(watched), key->key(), key->modifiers(),
                                    key->text());
    }

private:
    ProcessListView& view_;
};

ProcessListView::ProcessListView(ProcessRowSource& source, PopoverState& state, Environment environment,
                                 QWidget* parent)
    : QWidget(parent), source_(source), state_(state), env_(std::move(environment)),
      unfold_(new UnfoldAnimator(rowSpacing, this)), placeholderText_(new AccessibleText(QString(), this)),
      placeholderOpacity_(0, [this] { update(); }) {
    if (!env_.schedule) {
        env_.schedule = [this](std::chrono::milliseconds delay, std::function<void()> work) {
            QTimer::singleShot(delay, this, std::move(work));
        };
    }
    if (!env_.isSearchEditing) {
        env_.isSearchEditing = SearchRowView::isEditing;
    }
    reduceMotion_ = env_.reduceMotion && env_.reduceMotion();

    ProcessListState::Environment model;
    model.clock = env_.clock;
    model.schedule = env_.schedule;
    model.closeGeneration = [&state] { return state.closeGeneration; };
    model.cursorIsOverContent = [this] { return env_.controller && env_.controller->cursorIsOverContent(); };
    model.activate = env_.activate;
    model_ = std::make_unique<ProcessListState>(source_, std::move(model));
    model_->onChange = [this](bool orderChanged) { modelChanged(orderChanged); };
    model_->setSearchQuery(state_.searchQuery());

    connect(unfold_, &UnfoldAnimator::framesChanged, this, [this] { placeRows(); });

    setMouseTracking(true);
    // Rows that have left, or wait for their place, are no stops for a screen reader.
    AccessibleParts::exposeOnlyShownParts(this);

    // The monitor's publisher speaks before its property holds the new rows, so they are passed on.
    rowsSubscription_ =
        source_.onTopProcesses([this](const std::vector<ProcessLoad>& rows) { model_->sync(&rows); });
    // The monitor assigns the paused set at every tick, most often unchanged, and just before the tick's
    // rows arrive to refresh every row anyway.
    pausedShown_ = source_.pausedPIDs();
    pausedSubscription_ = source_.onPausedPIDs([this](const std::set<pid_t>& paused) {
        if (paused != pausedShown_) {
            pausedShown_ = paused;
            refreshRows();
        }
    });
    querySubscription_ =
        state_.searchQuery.onAssign([this](const std::string& query) { model_->setSearchQuery(query); });
    historySubscription_ = state_.showsHistory.onAssign([this](bool) { refreshRows(); });
    if (env_.controller) {
        didOpenConnection_ = connect(env_.controller, &PopoverPanelController::didOpen, this, [this] {
            reduceMotion_ = env_.reduceMotion && env_.reduceMotion();
            model_->panelDidOpen();
        });
    }
    updateOwnDrawing();
}

ProcessListView::~ProcessListView() {
    // Work still scheduled finds the model gone; nothing may call back into a half-destroyed view.
    model_->onChange = nullptr;
}

bool ProcessListView::isDisplayed(pid_t id) const {
    const auto& shown = model_->displayed();
    return std::any_of(shown.begin(), shown.end(), [id](const ProcessLoad& row) { return row.id == id; });
}

ProcessRow* ProcessListView::rowWidget(pid_t id) const {
    const auto it = rows_.find(id);
    return it == rows_.end() ? nullptr : it->second.data();
}

QString ProcessListView::placeholder() const {
    if (model_->isSearching()) {
        return QStringLiteral("No process matches “%1”").arg(QString::fromStdString(model_->searchQuery()));
    }
    return QStringLiteral("No apps exceed your CPU or RAM limit now");
}

double ProcessListView::targetHeight() const {
    const auto& shown = model_->displayed();
    if (shown.empty()) {
        return topInset + placeholderHeight + bottomInset;
    }
    double height = topInset + bottomInset + rowSpacing * static_cast<double>(shown.size() - 1);
    for (const ProcessLoad& row : shown) {
        const ProcessRow* widget = rowWidget(row.id);
        height += widget != nullptr ? widget->naturalHeight() : ProcessRow::iconSide;
    }
    return height;
}

QSize ProcessListView::sizeHint() const {
    return {parentWidget() != nullptr ? parentWidget()->width() : 330,
            static_cast<int>(std::ceil(targetHeight()))};
}

void ProcessListView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    model_->appeared();
    installKeyMonitor();
}

void ProcessListView::installKeyMonitor() {
    if (!keyFilter_) {
        keyFilter_ = std::make_unique<KeyFilter>(*this);
    }
}

void ProcessListView::modelChanged(bool) {
    refreshRows();
    // Measured here against what this view last laid out: the exit wait removes a row before it merges.
    std::vector<pid_t> ids;
    for (const ProcessLoad& row : model_->displayed()) {
        ids.push_back(row.id);
    }
    const bool orderChanged = ids != laidOutIDs_;
    laidOutIDs_ = std::move(ids);
    if (orderChanged) {
        retarget(!reduceMotion_ && isVisible());
        updateGeometry();
    }
    const auto count = static_cast<qint64>(model_->displayed().size());
    if (count != reportedCount_) {
        reportedCount_ = count;
        emit displayedRowCountChanged(count);
    }
    updateOwnDrawing();
}

QRect ProcessListView::highlightRect() const {
    if (const ProcessLoad* selected = model_->selectedRow()) {
        if (const ProcessRow* row = rowWidget(selected->id); row != nullptr && row->isVisible()) {
            return row->geometry().adjusted(-highlightOutset.width(), -highlightOutset.height(),
                                            highlightOutset.width(), highlightOutset.height());
        }
    }
    return {};
}

void ProcessListView::updateOwnDrawing() {
    const QRect highlight = highlightRect();
    if (highlight != paintedHighlight_) {
        update(QRegion(paintedHighlight_) + highlight);
        paintedHighlight_ = highlight;
    }
    // The placeholder comes and goes with a fade under the list's animation, keeping its text meanwhile.
    const bool empty = model_->displayed().empty();
    if (empty) {
        if (QString text = placeholder(); text != shownPlaceholder_) {
            shownPlaceholder_ = std::move(text);
            update();
        }
        placeholderText_->setText(shownPlaceholder_);
    }
    // Read out while the list is empty; the fading words under arriving rows are no longer the list's.
    placeholderText_->setVisible(empty);
    const double target = empty ? 1 : 0;
    if (placeholderOpacity_.target() != target) {
        if (!reduceMotion_ && isVisible()) {
            placeholderOpacity_.animateTo(target, animationMs, easeOutCurve());
        } else {
            placeholderOpacity_.jumpTo(target);
        }
        update();
    }
}

ProcessRowState ProcessListView::rowState(const ProcessLoad& row) const {
    ProcessRowState state;
    state.process = row;
    state.isPaused = source_.pausedPIDs().contains(row.id);
    state.isKilled = model_->killed().contains(row.id);
    state.pauseRefused = model_->refusedPauses().contains(row.id);
    if (const auto it = model_->countdowns().find(row.id); it != model_->countdowns().end()) {
        state.countdown = it->second;
    }
    if (const auto it = model_->pendingActions().find(row.id); it != model_->pendingActions().end()) {
        state.pending = it->second;
    }
    state.offersRestart = model_->restartRows().contains(row.id);
    if (state_.showsHistory() && !row.temperatureCelsius) {
        HistoryValues values;
        if (const auto series = source_.cpuSeries(row)) {
            values.assign(series->begin(), series->end());
        }
        state.history = std::move(values);
    }
    return state;
}

ProcessRow* ProcessListView::makeRow(pid_t id) {
    // The callbacks act on the row as it was when it was last built; a callback that leads to a merge
    // must not replace itself while it runs, so it finds that value through its id.
    const auto built = [this, id] { return rowWidget(id)->state().process; };
    ProcessRowCallbacks callbacks;
    callbacks.onOpen = [this, built] { model_->open(built()); };
    callbacks.onSave = [this, built] { model_->save(built()); };
    callbacks.onTogglePause = [this, built] { model_->togglePause(built()); };
    callbacks.onRestart = [this, built] { model_->startCountdown(built(), PendingAction::restart); };
    callbacks.onKill = [this, built] { model_->startCountdown(built(), PendingAction::kill); };
    callbacks.onToggleHistory = [this] { state_.showsHistory = !state_.showsHistory(); };
    auto* row = new ProcessRow(std::move(callbacks), this);
    row->installEventFilter(this);
    connect(row, &ProcessRow::buttonsWidthChanged, this, [this](double) { reportButtonsWidth(); });
    rows_[id] = row;
    // The row laid its buttons out before anyone listened, and their width rarely changes afterwards.
    reportButtonsWidth();
    return row;
}

void ProcessListView::refreshRows() {
    for (const ProcessLoad& row : model_->displayed()) {
        ProcessRow* widget = rowWidget(row.id);
        if (widget == nullptr) {
            widget = makeRow(row.id);
            widget->setState(rowState(row));
            // A new row waits for its place; the next layout shows it.
            widget->hide();
            continue;
        }
        widget->setState(rowState(row));
    }
}

void ProcessListView::retarget(bool animate) {
    std::vector<RowSlot> settled;
    double y = topInset;
    for (const ProcessLoad& row : model_->displayed()) {
        const ProcessRow* widget = rowWidget(row.id);
        const double height = widget != nullptr ? widget->naturalHeight() : ProcessRow::iconSide;
        settled.push_back({row.id, y, height});
        y += height + rowSpacing;
    }
    unfold_->setRows(settled, animate);
}

void ProcessListView::placeRows() {
    const int rowWidth = std::max(0, width() - leadingInset - trailingInset);
    // While rows travel, one that is out of sight where it stands and where it goes waits for the last
    // frame (or a scroll) to take its place: moving a widget costs Qt work even where nothing shows.
    const bool moving = unfold_->isRunning();
    const QRect shown = parentWidget() != nullptr
                            ? rect() & QRect(mapFromParent(QPoint(0, 0)), parentWidget()->size())
                            : rect();
    const ProcessLoad* selected = model_->selectedRow();
    // A handful of rows at every frame: a list kept from frame to frame costs no allocation.
    placedIDs_.clear();
    for (const RowFrame& frame : unfold_->transition().frames()) {
        ProcessRow* row = rowWidget(frame.id);
        if (row == nullptr) {
            continue;
        }
        placedIDs_.push_back(frame.id);
        const int height = static_cast<int>(std::lround(frame.height));
        // Setting even an unchanged geometry makes Qt work out again what covers what, up the whole tree,
        // and most rows stand still while one moves.
        const QRect place(leadingInset, static_cast<int>(std::lround(frame.y)), rowWidth,
                          std::max(height, 0));
        const bool outOfSight = moving && !place.intersects(shown) && !row->geometry().intersects(shown) &&
                                (selected == nullptr || selected->id != frame.id);
        if (row->geometry() != place && !outOfSight) {
            row->setGeometry(place);
        }
        row->setTransitionOpacity(frame.opacity);
        const bool appears = height > 0 && row->isHidden();
        row->setVisible(height > 0);
        if (appears) {
            // Shown under its opacity effect, a row that was hidden at height 0 is not always painted by the
            // showing itself.
            row->update();
        }
    }
    // A row that has left for good, and a row not yet placed, stay hidden; the first are dropped.
    std::vector<pid_t> gone;
    for (const auto& [id, row] : rows_) {
        if (std::find(placedIDs_.begin(), placedIDs_.end(), id) == placedIDs_.end() && !isDisplayed(id)) {
            gone.push_back(id);
        }
    }
    for (const pid_t id : gone) {
        if (ProcessRow* row = rowWidget(id)) {
            row->hide();
            row->deleteLater();
        }
        rows_.erase(id);
    }
    if (!gone.empty()) {
        reportButtonsWidth();
    }
    updateOwnDrawing();
}

void ProcessListView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeholderText_->setGeometry(placeholderRect());
    placeRows();
}

// A scroll brings other rows into sight, some of them perhaps still waiting for their place.
void ProcessListView::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    if (unfold_->isRunning()) {
        placeRows();
    }
}

QRectF ProcessListView::rowsRect() const {
    if (model_->displayed().empty()) {
        return {};
    }
    return {static_cast<double>(leadingInset), static_cast<double>(topInset),
            static_cast<double>(std::max(0, width() - leadingInset - trailingInset)),
            targetHeight() - topInset - bottomInset};
}

void ProcessListView::setHovering(bool hovering) {
    if (hovering == pointerInside_) {
        return;
    }
    pointerInside_ = hovering;
    if (hovering) {
        model_->pointerEntered();
    } else {
        model_->pointerLeft();
    }
}

bool ProcessListView::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::Enter:
        setHovering(rowsRect().contains(static_cast<QEnterEvent*>(event)->position()));
        break;
    case QEvent::MouseMove:
        setHovering(rowsRect().contains(static_cast<QMouseEvent*>(event)->position()));
        break;
    case QEvent::Leave:
        setHovering(false);
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

bool ProcessListView::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Enter && watched->isWidgetType()) {
        setHovering(true);
    }
    return QWidget::eventFilter(watched, event);
}

// Across the full width, cancelling the rows' insets.
QRect ProcessListView::placeholderRect() const {
    return {0, topInset, width(), std::max(placeholderHeight, height() - topInset - bottomInset)};
}

void ProcessListView::paintEvent(QPaintEvent* event) {
    // Most repaints are of rows moving over the list, away from the highlight: nothing to draw here.
    const QRect highlight = highlightRect();
    const bool highlighted = !highlight.isEmpty() && event->region().intersects(highlight);
    if (!highlighted && placeholderOpacity_.value() <= 0) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor primary = palette().color(QPalette::WindowText);
    if (highlighted) {
        QColor fill = primary;
        fill.setAlphaF(0.08);
        QPainterPath path;
        path.addRoundedRect(QRectF(highlight), 8, 8);
        painter.fillPath(path, fill);
    }
    if (const double opacity = placeholderOpacity_.value(); opacity > 0) {
        painter.setOpacity(opacity);
        QFont font = this->font();
        font.setPixelSize(12);
        painter.setFont(font);
        QColor secondary = primary;
        secondary.setAlphaF(0.55);
        painter.setPen(secondary);
        const QRect area = placeholderRect();
        const QString text = QFontMetrics(font).elidedText(shownPlaceholder_, Qt::ElideRight, area.width());
        painter.drawText(area, Qt::AlignCenter | Qt::TextSingleLine, text);
    }
}

void ProcessListView::reportButtonsWidth() {
    double widest = ButtonsWidthKey::defaultValue;
    for (const auto& [id, row] : rows_) {
        if (row) {
            widest = ButtonsWidthKey::reduce(widest, row->buttonsWidth());
        }
    }
    if (widest != buttonsWidth_) {
        buttonsWidth_ = widest;
        emit buttonsWidthChanged(widest);
    }
}

bool ProcessListView::handleKeyPress(QWidget* target, int key, Qt::KeyboardModifiers modifiers,
                                     const QString& text) {
    if (env_.controller == nullptr) {
        return false;
    }
    const QWidget* panel = env_.controller->panel();
    ListKeyContext context;
    context.panelIsOpen = env_.controller->isOpen() && panel != nullptr;
    context.isInPanel = target != nullptr && panel != nullptr && target->window() == panel;
    if (!context.panelIsOpen || !context.isInPanel) {
        return false;
    }
    context.isSearchEditing = env_.isSearchEditing(panel);
    // A copy: an action may merge new rows while it runs.
    const ProcessLoad* selectedNow = model_->selectedRow();
    const std::optional<ProcessLoad> selected =
        selectedNow != nullptr ? std::optional(*selectedNow) : std::nullopt;
    context.hasSelectedRow = selected.has_value();
    context.selectedIsTemperatureRow = selected && selected->temperatureCelsius.has_value();

    switch (ListKeyDecision::decide({key, modifiers, text}, context)) {
    case ListKeyAction::pass:
        return false;
    case ListKeyAction::selectPrevious:
        model_->moveSelection(-1);
        break;
    case ListKeyAction::selectNext:
        model_->moveSelection(+1);
        break;
    case ListKeyAction::open:
        model_->open(*selected);
        break;
    case ListKeyAction::togglePause:
        model_->togglePause(*selected);
        break;
    case ListKeyAction::kill:
        model_->startCountdown(*selected, PendingAction::kill);
        break;
    case ListKeyAction::restart:
        model_->startCountdown(*selected, PendingAction::restart);
        break;
    case ListKeyAction::save:
        model_->save(*selected);
        break;
    }
    return true;
}

} // namespace sorv
