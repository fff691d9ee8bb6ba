#pragma once

#include "support/Observable.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <memory>

class QAbstractButton;
class QLineEdit;

namespace sorv {

class PopoverState;

// The search row: a borderless one-line field across the row and a circled x at its right end that hides
// the search. Bound to the panel's state, its text is the search query, it takes the text cursor one turn of
// the event loop after a focus request (also when it is shown with one pending) and then clears the request,
// and Esc in the field or the x dismisses the search.
class SearchRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr double dismissSize = 20;
    // Between the field and the x.
    static constexpr double gap = 6;
    static constexpr int fontPixels = 12;

    struct Frames {
        QRectF field;
        QRectF dismissButton;
    };
    // Where the field and the x go in a row of `size`, for a field whose own height is `fieldHeight`.
    static Frames frames(QSizeF size, double fieldHeight);

    // A row bound to nothing: its x runs the dismiss action alone.
    explicit SearchRowView(QWidget* parent = nullptr);
    SearchRowView(PopoverState& state, QWidget* parent = nullptr);
    ~SearchRowView() override;

    QLineEdit* field() const { return field_; }
    QAbstractButton* dismissButton() const { return dismissButton_; }
    void setDismissAction(std::function<void()> action) { dismissAction_ = std::move(action); }
    void dismissTapped();

    QSize sizeHint() const override;

    // Whether a search field is being edited in `window`: its focus widget is a shown line edit sitting
    // directly in a search row. Any search row counts.
    static bool isEditing(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void serveFocusRequest();
    void focusField();
    // Runs `work` one turn of the event loop later, while this row still exists.
    void later(std::function<void()> work);

    QLineEdit* field_;
    QAbstractButton* dismissButton_;
    std::function<void()> dismissAction_ = [] {};
    bool focusWhenAttached_ = false;

    PopoverState* state_ = nullptr;
    Subscription querySubscription_;
    Subscription focusSubscription_;
    // Requests taken but not yet cleared; cleared at once should the row go first.
    int pendingClears_ = 0;
};

} // namespace sorv
