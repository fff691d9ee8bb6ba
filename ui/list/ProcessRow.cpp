/*
 * Builds one list line out of child widgets and keeps it in step with a single state value. New
 * state replaces the old one whole; applyState then passes it through a fresh ProcessRowModel into
 * the parts, and layoutParts places them by hand from their size hints. That order matters,
 * because the layout measures the texts and tests whether the status label is hidden. Hovering the
 * load column reruns only applyLoad, and a step in its width reruns only layoutParts. Clicks on
 * the buttons, the load column and the icon or name area all end in dispatch, which picks the
 * callback.
 */
#include "ui/list/ProcessRow.h"

#include "ui/kit/AccessibleParts.h"
#include "ui/kit/Appearance.h"
#include "ui/kit/FadeTruncatedText.h"
#include "ui/list/LoadColumn.h"
#include "ui/list/RowButton.h"
#include "ui/list/RowIcon.h"
#include "ui/list/TemperatureBar.h"

#include <QEvent>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QMouseEvent>

#include <algorithm>
#include <utility>

namespace sorv {
namespace {

constexpr int nameFadeWidth = 16;
constexpr int namePixels = 13;
constexpr int statusPixels = 10;
// Counted in nameColumnHeight and again when layoutParts places the status line; the two must
// agree or the column is no longer centred.
constexpr int nameLineGap = 1;
// Outside the load column's clickable area, before the buttons.
constexpr int loadTrailingPadding = 3;
constexpr double temperatureTrackHeight = 4;

QFont sized(QFont font, int pixels, QFont::Weight weight) {
    font.setPixelSize(pixels);
    font.setWeight(weight);
    return font;
}

// A theme icon name or a file path; nothing when neither yields an image, and the monogram shows.
QIcon loadIcon(const std::string& source) {
    const QString name = QString::fromStdString(source);
    // Only an absolute path counts as a file. The existence test turns a missing file into a null
    // icon, which is what applyState checks before it falls back to the monogram.
    if (QFileInfo(name).isAbsolute()) {
        return QFileInfo::exists(name) ? QIcon(name) : QIcon();
    }
    return QIcon::fromTheme(name);
}

} // namespace

ProcessRow::ProcessRow(ProcessRowCallbacks callbacks, QWidget* parent)
    : QWidget(parent), callbacks_(std::move(callbacks)), icon_(new RowIcon(this)),
      name_(new FadeTruncatedText(QString(), nameFadeWidth, this)), status_(new QLabel(this)),
      load_(new LoadColumn(this)), killButton_(new RowButton(ProcessRowModel::killReferenceWords(), this)),
      pauseButton_(new RowButton(ProcessRowModel::pauseReferenceWords(), this)),
      temperatureBar_(new TemperatureBar(temperatureTrackHeight, this)) {
    name_->setFont(sized(font(), namePixels, QFont::Medium));
    // Clicks on the name column open the application, gaps included: the row takes them.
    name_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->setFont(sized(font(), statusPixels, QFont::Medium));
    status_->setAttribute(Qt::WA_TransparentForMouseEvents);
    status_->setTextFormat(Qt::PlainText);
    // A label would otherwise take the colour role of the list's viewport (Text), not the tone set here.
    status_->setForegroundRole(QPalette::WindowText);
    status_->hide();
    temperatureBar_->hide();
    // A screen reader meets the row as its name, its figure and its buttons (or the temperature bar). The
    // row itself carries the name and the state line, which the icon and the texts would only repeat.
    AccessibleParts::exposeOnlyShownParts(this);
    AccessibleParts::setDecoration(icon_);
    AccessibleParts::setDecoration(name_);
    AccessibleParts::setDecoration(status_);

    // The action is read from the button's face at the click, so a button follows whatever face
    // applyState gave it last.
    connect(killButton_, &QAbstractButton::clicked, this, [this] { dispatch(killButton_->face().action); });
    connect(pauseButton_, &QAbstractButton::clicked, this, [this] { dispatch(pauseButton_->face().action); });
    connect(load_, &QAbstractButton::clicked, this, [this] { dispatch(RowAction::toggleHistory); });
    // The hover flag is an input of the model, so a change of it means deriving the load column's
    // figures, opacities and texts again from the same state.
    load_->setOnHoverChanged([this] { applyLoad(); });
    load_->setOnWidthStep([this] { layoutParts(); });

    applyState();
    layoutParts();
}

ProcessRow::~ProcessRow() = default;

void ProcessRow::setState(ProcessRowState state) {
    state_ = std::move(state);
    applyState();
    layoutParts();
}

// Nothing has to be reconnected: the click handlers go through dispatch, which looks in callbacks_
// at the moment of the click.
void ProcessRow::setCallbacks(ProcessRowCallbacks callbacks) {
    callbacks_ = std::move(callbacks);
}

bool ProcessRow::isHoveringLoad() const {
    return load_->isHovering();
}

void ProcessRow::applyState() {
    const ProcessRowModel model(state_, load_->isHovering());
    const ProcessLoad& process = state_.process;

    if (model.showsChipTile()) {
        // Forgetting the source makes a later state with an icon load it again, even if it is the
        // one shown before the chip. A later state without an icon compares equal to the empty
        // source, so the showsChip test below is what replaces the chip then.
        iconSource_.reset();
        icon_->showChip();
    } else if (process.icon != iconSource_ || (!process.icon && icon_->showsChip())) {
        // Remembered before loading, so a source that yields no image is not looked up again on
        // each update; later updates with the same source only refresh the monogram.
        iconSource_ = process.icon;
        const QIcon image = process.icon ? loadIcon(*process.icon) : QIcon();
        if (image.isNull()) {
            icon_->showMonogram(ProcessRowModel::monogram(QString::fromStdString(process.displayName)));
        } else {
            icon_->showImage(image);
        }
    } else if (!icon_->showsImage()) {
        // Same source as before but no image on show: the display name may have changed, so the
        // monogram is derived again.
        icon_->showMonogram(ProcessRowModel::monogram(QString::fromStdString(process.displayName)));
    }
    icon_->setDimmed(state_.isPaused);

    name_->setText(QString::fromStdString(process.displayName));
    if (const auto status = model.statusLine()) {
        const QColor tone = status->tone == StatusLine::Tone::red ? appearance::systemRed(palette())
                                                                  : appearance::systemOrange(palette());
        // Setting a palette sends the label a change event and repaints it, so it is done only
        // when the tone differs.
        if (status_->palette().color(QPalette::WindowText) != tone) {
            QPalette colors = status_->palette();
            colors.setColor(QPalette::WindowText, tone);
            status_->setPalette(colors);
        }
        status_->setText(status->text);
        status_->show();
    } else {
        status_->clear();
        // The hidden flag is what the height, the size hint and the layout test, so hiding the
        // label also gives its line back.
        status_->hide();
    }

    // Names are announced on every assignment, so only a change is assigned.
    if (const QString name = model.rowAccessibleName(); name != accessibleName()) {
        setAccessibleName(name);
    }
    if (const QString state = model.rowAccessibleDescription(); state != accessibleDescription()) {
        setAccessibleDescription(state);
    }

    applyLoad();

    killButton_->setFace(model.killButton());
    const RowButtonFace pause = model.pauseButton();
    pauseButton_->setFace(pause);
    killButton_->setVisible(model.showsButtons());
    // The pause button can be hidden alone. layoutParts still reserves its width, so the kill
    // button does not move into the gap.
    pauseButton_->setVisible(model.showsButtons() && pause.visible);
    temperatureBar_->setVisible(!model.showsButtons());
    if (process.temperatureCelsius) {
        temperatureBar_->setCelsius(*process.temperatureCelsius);
    }
}

// Reached from applyState and from a hover change alone, so it builds its own model with the
// current hover flag.
void ProcessRow::applyLoad() {
    const ProcessRowModel model(state_, load_->isHovering());
    load_->setFigures(model.figure(LoadMetric::cpu), model.figure(LoadMetric::memory));
    load_->setFigureOpacities(model.figureOpacity(LoadMetric::cpu), model.figureOpacity(LoadMetric::memory));
    load_->setHistory(state_.history);
    // Names are announced on every assignment, so only a change is assigned.
    if (const QString name = model.loadAccessibleName(); name != load_->accessibleName()) {
        load_->setAccessibleName(name);
    }
    if (const QString hint = model.loadAccessibleHint(); hint != load_->accessibleDescription()) {
        load_->setAccessibleDescription(hint);
    }
}

// Points at the chosen callback instead of copying it. The switch has no default, so a compiler
// can warn when a new action lacks a case.
void ProcessRow::dispatch(RowAction action) const {
    const std::function<void()>* callback = nullptr;
    switch (action) {
    case RowAction::open:
        callback = &callbacks_.onOpen;
        break;
    case RowAction::save:
        callback = &callbacks_.onSave;
        break;
    case RowAction::togglePause:
        callback = &callbacks_.onTogglePause;
        break;
    case RowAction::restart:
        callback = &callbacks_.onRestart;
        break;
    case RowAction::kill:
        callback = &callbacks_.onKill;
        break;
    case RowAction::toggleHistory:
        callback = &callbacks_.onToggleHistory;
        break;
    }
    // Callbacks are optional; calling an empty std::function would throw, so an unset one makes
    // the click do nothing.
    if (callback && *callback) {
        (*callback)();
    }
}

int ProcessRow::nameColumnHeight() const {
    const int nameHeight = name_->sizeHint().height();
    // isHidden reports the label's own flag, whereas isVisible would also be false while the row
    // itself is not on screen, and the status line would then be left out of the measurement.
    return status_->isHidden() ? nameHeight : nameHeight + nameLineGap + status_->sizeHint().height();
}

// The tallest part decides, with the icon's 36 as the floor, so no part gets a negative offset
// when layoutParts centres it.
int ProcessRow::naturalHeight() const {
    const int buttons = std::max(killButton_->sizeHint().height(), pauseButton_->sizeHint().height());
    return std::max({iconSide, nameColumnHeight(), load_->sizeHint().height(), buttons});
}

QSize ProcessRow::sizeHint() const {
    const int name =
        std::max(name_->sizeHint().width(), status_->isHidden() ? 0 : status_->sizeHint().width());
    const int buttons = killButton_->sizeHint().width() + spacing + pauseButton_->sizeHint().width();
    // Must add up the same gaps as layoutParts: 36 + 6 + 12 + 3 + 6 makes 63 beside the name, load
    // and button widths. At exactly this width the name gets its full natural width.
    const int width = iconSide + spacing + name + 2 * spacing + load_->currentWidth() + loadTrailingPadding +
                      spacing + buttons;
    return {width, naturalHeight()};
}

QSize ProcessRow::minimumSizeHint() const {
    const int buttons = killButton_->sizeHint().width() + spacing + pauseButton_->sizeHint().width();
    // The same 63 of fixed space with the name left out: at this width the name column has shrunk
    // to 0 while the load column and buttons keep their size.
    return {iconSide + 3 * spacing + load_->currentWidth() + loadTrailingPadding + spacing + buttons,
            naturalHeight()};
}

// Laid out at the natural height whatever height the row is given: while it folds, its upper part shows
// and the bounds clip the rest.
void ProcessRow::layoutParts() {
    const int rowWidth = width();
    const int rowHeight = naturalHeight();
    // Integer division rounds an odd remainder down: a part 15 high in a row of 36 starts at 10.
    const auto centred = [&](int height) { return (rowHeight - height) / 2; };

    const QSize kill = killButton_->sizeHint();
    const QSize pause = pauseButton_->sizeHint();
    const int buttonsWidth = kill.width() + spacing + pause.width();
    const int buttonsHeight = std::max(kill.height(), pause.height());
    // Places are worked out from the right edge inward, so the buttons and the load column keep
    // their widths whatever the name needs.
    const int buttonsX = rowWidth - buttonsWidth;
    killButton_->setGeometry(buttonsX, centred(kill.height()), kill.width(), kill.height());
    pauseButton_->setGeometry(buttonsX + kill.width() + spacing, centred(pause.height()), pause.width(),
                              pause.height());
    temperatureBar_->setGeometry(buttonsX, centred(buttonsHeight), buttonsWidth, buttonsHeight);

    const int loadWidth = load_->currentWidth();
    const int loadHeight = load_->sizeHint().height();
    const int loadX = buttonsX - spacing - loadTrailingPadding - loadWidth;
    load_->setGeometry(loadX, centred(loadHeight), loadWidth, loadHeight);

    icon_->setGeometry(0, centred(iconSide), iconSide, iconSide);

    // The name column narrows first when room runs out; the spacer beyond it takes what is left over.
    const int nameX = iconSide + spacing;
    const int natural =
        std::max(name_->sizeHint().width(), status_->isHidden() ? 0 : status_->sizeHint().width());
    // With a row 300 wide, buttons of 60 and a load column of 50, buttonsX is 240 and loadX is
    // 181, which leaves the name at most 181 - 12 - 42 = 127. The lower bound of 0 covers rows too
    // narrow for any name.
    const int nameWidth = std::clamp(loadX - 2 * spacing - nameX, 0, natural);
    const int columnHeight = nameColumnHeight();
    const int top = centred(columnHeight);
    const int nameHeight = name_->sizeHint().height();
    name_->setGeometry(nameX, top, nameWidth, nameHeight);
    status_->setGeometry(nameX, top + nameHeight + nameLineGap, nameWidth, status_->sizeHint().height());
    // opensAt tests clicks against this rectangle, so it is stored anew on each layout. It ends
    // with the name's width: the blank space up to the load column does not open the application.
    nameColumn_ = QRect(nameX, top, nameWidth, columnHeight);

    // Stored before the signal, so a slot that reads buttonsWidth() sees the new value. The first
    // layout runs in the constructor, before anyone can connect, so an owner has to read that
    // first width itself.
    if (buttonsWidth != buttonsWidth_) {
        buttonsWidth_ = buttonsWidth;
        emit buttonsWidthChanged(buttonsWidth_);
    }
}

void ProcessRow::resizeEvent(QResizeEvent*) {
    layoutParts();
}

bool ProcessRow::opensAt(const QPoint& point) const {
    return icon_->geometry().contains(point) || nameColumn_.contains(point);
}

void ProcessRow::mousePressEvent(QMouseEvent* event) {
    // Assigned on each press, so a press with another button or outside the area clears an earlier
    // one.
    pressedToOpen_ = event->button() == Qt::LeftButton && opensAt(event->position().toPoint());
    event->accept();
}

void ProcessRow::mouseReleaseEvent(QMouseEvent* event) {
    // Both the press and the release must fall in the opening area; dragging off the name before
    // letting go cancels the click.
    const bool opens =
        pressedToOpen_ && event->button() == Qt::LeftButton && opensAt(event->position().toPoint());
    // Cleared before dispatch, since the callback may run arbitrary code, and cleared by the
    // release of any button.
    pressedToOpen_ = false;
    if (opens) {
        dispatch(RowAction::open);
    }
}

void ProcessRow::setTransitionOpacity(double opacity) {
    if (opacity >= 1) {
        // At rest the effect is removed, so the row paints directly instead of through an
        // offscreen image. Qt deletes the installed effect here, which is why no pointer to it is
        // kept as a member.
        setGraphicsEffect(nullptr);
        return;
    }
    // The steps of one transition share a single effect; only the first step below 1 creates it.
    auto* effect = qobject_cast<QGraphicsOpacityEffect*>(graphicsEffect());
    if (!effect) {
        effect = new QGraphicsOpacityEffect(this);
        setGraphicsEffect(effect);
    }
    effect->setOpacity(std::max(0.0, opacity));
}

void ProcessRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        // The status line's orange and red follow light and dark.
        applyState();
    } else if (event->type() == QEvent::FontChange) {
        // A new font can change the parts' size hints, so only their places are computed again;
        // the state shown stays the same.
        layoutParts();
    }
    QWidget::changeEvent(event);
}

} // namespace sorv
