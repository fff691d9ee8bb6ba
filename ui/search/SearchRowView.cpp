#include "ui/search/SearchRowView.h"

#include "panel/PopoverState.h"
#include "ui/kit/LoadColors.h"
#include "ui/kit/SymbolButton.h"
#include "ui/search/CaretBlinkTimeout.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QTimer>

#include <cmath>

namespace sorv {

SearchRowView::Frames SearchRowView::frames(QSizeF size, double fieldHeight) {
    const double fieldWidth = std::max(0.0, size.width() - dismissSize - gap);
    const double height = std::ceil(fieldHeight);
    return {
        QRectF(0, std::round((size.height() - height) / 2), fieldWidth, height),
        QRectF(fieldWidth + gap, (size.height() - dismissSize) / 2, dismissSize, dismissSize),
    };
}

SearchRowView::SearchRowView(QWidget* parent)
    : QWidget(parent), field_(new QLineEdit(this)),
      dismissButton_(new SymbolButton(Symbols::Symbol::xmarkCircleFill, 14, LoadColors::Level::secondary, 1,
                                      QStringLiteral("Hide search"), this)) {
    field_->setFrame(false);
    QFont font = field_->font();
    font.setPixelSize(fontPixels);
    field_->setFont(font);
    QPalette colours = field_->palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, colours.color(QPalette::WindowText));
    colours.setColor(QPalette::PlaceholderText,
                     LoadColors::withAlpha(colours.color(QPalette::WindowText), 0.6));
    field_->setPalette(colours);
    field_->setPlaceholderText(QStringLiteral("Search processes"));
    field_->setAccessibleName(QStringLiteral("Search processes"));
    field_->installEventFilter(this);
    new CaretBlinkTimeout(field_);
    dismissButton_->resize(static_cast<int>(dismissSize), static_cast<int>(dismissSize));
    connect(dismissButton_, &QAbstractButton::clicked, this, [this] { dismissTapped(); });
}

SearchRowView::SearchRowView(PopoverState& state, QWidget* parent) : SearchRowView(parent) {
    state_ = &state;
    field_->setText(QString::fromStdString(state.searchQuery()));
    dismissAction_ = [&state] { state.dismissSearch(); };
    connect(field_, &QLineEdit::textEdited, this,
            [this](const QString& text) { state_->searchQuery = text.toStdString(); });
    // A query set from outside (emptied, say) replaces the field's text; the echo of the user's own typing
    // leaves the caret and the selection alone.
    querySubscription_ = state.searchQuery.onAssign([this](const std::string& query) {
        const QString text = QString::fromStdString(query);
        if (field_->text() != text) {
            field_->setText(text);
        }
    });
    focusSubscription_ = state.requestSearchFocus.onAssign([this](bool requested) {
        if (requested) {
            serveFocusRequest();
        }
    });
    // A row made while a request is pending takes the focus once it is shown.
    if (state.requestSearchFocus()) {
        focusWhenAttached_ = true;
        ++pendingClears_;
        later([this] {
            --pendingClears_;
            state_->requestSearchFocus = false;
        });
    }
}

SearchRowView::~SearchRowView() {
    querySubscription_.reset();
    focusSubscription_.reset();
    // A request is never left pending, also when the row goes before its turn came.
    if (state_ != nullptr && pendingClears_ > 0 && state_->requestSearchFocus()) {
        state_->requestSearchFocus = false;
    }
}

void SearchRowView::serveFocusRequest() {
    ++pendingClears_;
    later([this] {
        --pendingClears_;
        if (isVisible()) {
            focusField();
        }
        state_->requestSearchFocus = false;
    });
}

void SearchRowView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (focusWhenAttached_) {
        focusWhenAttached_ = false;
        later([this] {
            if (isVisible()) {
                focusField();
            }
        });
    }
}

void SearchRowView::focusField() {
    QWidget* panel = window();
    if (!panel->isActiveWindow()) {
        panel->raise();
        panel->activateWindow();
    }
    field_->setFocus(Qt::OtherFocusReason);
}

void SearchRowView::later(std::function<void()> work) {
    QTimer::singleShot(0, this, std::move(work));
}

void SearchRowView::dismissTapped() {
    dismissAction_();
}

bool SearchRowView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == field_ && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // A copy: dismissing may end the row, and with it this action.
        const auto dismiss = dismissAction_;
        dismiss();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

QSize SearchRowView::sizeHint() const {
    return {field_->sizeHint().width() + static_cast<int>(dismissSize + gap), static_cast<int>(dismissSize)};
}

void SearchRowView::resizeEvent(QResizeEvent*) {
    const Frames placed = frames(size(), field_->sizeHint().height());
    field_->setGeometry(placed.field.toRect());
    dismissButton_->setGeometry(QRect(static_cast<int>(std::floor(placed.dismissButton.x())),
                                      static_cast<int>(std::floor(placed.dismissButton.y())),
                                      static_cast<int>(dismissSize), static_cast<int>(dismissSize)));
}

bool SearchRowView::isEditing(const QWidget* window) {
    if (window == nullptr) {
        return false;
    }
    // A window keeps its focus widget while it is inactive, also once that widget was hidden: a row hidden
    // while the panel was closed must not hold on to Esc after it opens again.
    const auto* field = qobject_cast<const QLineEdit*>(window->window()->focusWidget());
    return field != nullptr && field->isVisible() &&
           qobject_cast<const SearchRowView*>(field->parentWidget()) != nullptr;
}

} // namespace sorv
