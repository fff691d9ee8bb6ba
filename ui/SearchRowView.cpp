#include "ui/SearchRowView.h"

#include <QLineEdit>

namespace sorv {

SearchRowView::SearchRowView(QWidget* parent) : QWidget(parent), field_(new QLineEdit(this)) {}

QSize SearchRowView::sizeHint() const {
    return field_->sizeHint();
}

void SearchRowView::resizeEvent(QResizeEvent*) {
    const int fieldHeight = field_->sizeHint().height();
    field_->setGeometry(0, (height() - fieldHeight) / 2, width(), fieldHeight);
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
