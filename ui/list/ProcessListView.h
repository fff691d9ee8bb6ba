#pragma once

#include "support/Clock.h"
#include "support/Observable.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/list/ProcessListState.h"
#include "ui/list/ProcessRowSource.h"
#include "ui/list/ProcessRowState.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <set>

namespace sorv {

class AccessibleText;
class PopoverPanelController;
class PopoverState;
class ProcessRow;
class UnfoldAnimator;

// The panel's list of applications: one row widget per listed id, kept and fed new state in place, laid out
// top to bottom with the selection highlight behind them, or a one-line placeholder when nothing is
// listed. Rows enter, leave and move with a 0.3 s ease-out unless the desktop asks for reduced motion.
// The logic lives in its `ProcessListState`; this view forwards the pointer, the keys and the clicks.
class ProcessListView : public QWidget {
    Q_OBJECT
public:
    // The panel content's padding around the rows; the placeholder spans the full width.
    static constexpr int topInset = 12;
    static constexpr int leadingInset = 8;
    static constexpr int trailingInset = 12;
    static constexpr int bottomInset = 8;
    static constexpr int rowSpacing = 10;
    static constexpr int placeholderHeight = 36;
    // How far the selection highlight reaches beyond its row.
    static constexpr QSize highlightOutset{6, 4};
    static constexpr int animationMs = 300;

    struct Environment {
        // Empty: the system clock.
        std::shared_ptr<const Clock> clock;
        // Empty: a timer of the view.
        std::function<void(std::chrono::milliseconds delay, std::function<void()> work)> schedule;
        // Brings a row's application to the front; empty: nothing happens.
        std::function<void(const ProcessLoad& row)> activate;
        // Read when the panel opens; empty: motion is not reduced.
        std::function<bool()> reduceMotion;
        // Whether the panel's search field is being edited; empty: the search row's own test.
        std::function<bool(const QWidget* panel)> isSearchEditing;
        // The panel that shows the list; null: the list is never in an open panel.
        PopoverPanelController* controller = nullptr;
    };

    ProcessListView(ProcessRowSource& source, PopoverState& state, Environment environment,
                    QWidget* parent = nullptr);
    ~ProcessListView() override;

    ProcessListState& model() { return *model_; }
    const ProcessListState& model() const { return *model_; }
    // The widget of a row on screen (or leaving it); null when there is none.
    ProcessRow* rowWidget(pid_t id) const;
    QString placeholder() const;
    // The placeholder as drawn: its text stays while it fades out under arriving rows.
    const QString& shownPlaceholder() const { return shownPlaceholder_; }
    // Where the placeholder's fade is going: 1 while the list is empty, else 0.
    double placeholderOpacityTarget() const { return placeholderOpacity_.target(); }
    // The rows' widest button column, 0 before any row was laid out.
    double buttonsWidth() const { return buttonsWidth_; }

    QSize sizeHint() const override;

    // Handles a key press addressed to the panel as the application-wide key filter does; true when the
    // list consumed it.
    bool handleKeyPress(QWidget* target, int key, Qt::KeyboardModifiers modifiers, const QString& text);

signals:
    void displayedRowCountChanged(qint64 count);
    void buttonsWidthChanged(double width);

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    class KeyFilter;

    void modelChanged(bool orderChanged);
    void refreshRows();
    ProcessRowState rowState(const ProcessLoad& row) const;
    ProcessRow* makeRow(pid_t id);
    void retarget(bool animate);
    void placeRows();
    double targetHeight() const;
    QRectF rowsRect() const;
    bool isDisplayed(pid_t id) const;
    void setHovering(bool hovering);
    void reportButtonsWidth();
    void installKeyMonitor();
    QRect highlightRect() const;
    QRect placeholderRect() const;
    // Repaints what this view draws itself, where it changed: the highlight and the placeholder. The rows
    // repaint themselves, and a whole-list update would redraw every row and the card beneath at each tick.
    void updateOwnDrawing();

    ProcessRowSource& source_;
    PopoverState& state_;
    Environment env_;
    std::unique_ptr<ProcessListState> model_;
    std::map<pid_t, QPointer<ProcessRow>> rows_;
    UnfoldAnimator* unfold_;
    bool reduceMotion_ = false;
    bool pointerInside_ = false;
    double buttonsWidth_ = 0;
    qint64 reportedCount_ = -1;
    std::vector<pid_t> laidOutIDs_;
    std::vector<pid_t> placedIDs_;
    QRect paintedHighlight_;
    QString shownPlaceholder_;
    // The placeholder for assistive tools, there only while the list is empty.
    AccessibleText* placeholderText_;
    AnimatedValue placeholderOpacity_;
    std::unique_ptr<KeyFilter> keyFilter_;
    Subscription rowsSubscription_;
    Subscription pausedSubscription_;
    std::set<pid_t> pausedShown_;
    Subscription querySubscription_;
    Subscription historySubscription_;
    QMetaObject::Connection didOpenConnection_;
};

} // namespace sorv
