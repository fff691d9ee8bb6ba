#pragma once

#include <QWidget>

class QLineEdit;

namespace sorv {

// The search row: a single-line field across the row.
class SearchRowView : public QWidget {
    Q_OBJECT
public:
    explicit SearchRowView(QWidget* parent = nullptr);

    QLineEdit* field() const { return field_; }
    QSize sizeHint() const override;

    // Whether a search field is being edited in `window`: its focus widget is a shown line edit sitting
    // directly in a search row. Any search row counts.
    static bool isEditing(const QWidget* window);

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QLineEdit* field_;
};

} // namespace sorv
