#pragma once

#include "monitor/ProcessLoad.h"

#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QVariantAnimation;

namespace sorv {

class RowButton;
class FadeTruncatedText;
class LoadColumn;
class RowIcon;
class TemperatureBar;

// One minute per entry, oldest first; an empty entry is a minute without data.
using HistoryValues = std::vector<std::optional<double>>;

// Everything a row shows, as the list hands it over. The row keeps no other state than its load-column
// hover.
struct ProcessRowState {
    ProcessLoad process;
    bool isPaused = false;
    // Carried out and waiting for the processes to exit: both buttons are disabled.
    bool isKilled = false;
    // Seconds left of the running countdown (3, 2, 1).
    std::optional<int> countdown;
    std::optional<PendingAction> pending;
    bool offersRestart = false;
    // Present while the history display is on (possibly empty); never on the temperature row.
    std::optional<HistoryValues> history;
};

// Every user action leaves the row through one of these; each is called at the moment of the click.
struct ProcessRowCallbacks {
    std::function<void()> onOpen;
    std::function<void()> onSave;
    std::function<void()> onTogglePause;
    std::function<void()> onRestart;
    std::function<void()> onKill;
    std::function<void()> onToggleHistory;
};

// The widest button column of the rows shown travels upward as the larger of two reports; a report that
// is not a number changes nothing.
struct ButtonsWidthKey {
    static constexpr double defaultValue = 0;
    static double reduce(double value, double next) { return next > value ? next : value; }
};

// One line of the panel's list: icon, name and status line, the load figure (or the five-hour sparkline)
// and the kill and pause buttons, or a temperature bar in the buttons' place on the temperature row.
// The list keeps one per row id and feeds it new state in place; a change of figures only repaints.
class ProcessRow : public QWidget {
    Q_OBJECT
public:
    static constexpr int iconSide = 36;
    static constexpr int spacing = 6;

    explicit ProcessRow(ProcessRowCallbacks callbacks, QWidget* parent = nullptr);
    ~ProcessRow() override;

    void setState(ProcessRowState state);
    const ProcessRowState& state() const { return state_; }
    void setCallbacks(ProcessRowCallbacks callbacks);

    // The row's height at rest; the list may give it less while it folds, and the row then shows its
    // upper part.
    int naturalHeight() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // The laid-out width of the button column, the temperature row's included.
    double buttonsWidth() const { return buttonsWidth_; }
    bool isHoveringLoad() const;

    // The opacity of the unfold transition; 1 at rest.
    void setTransitionOpacity(double opacity);

    // Parts, for tests and for the list's own geometry.
    RowButton* killButton() const { return killButton_; }
    RowButton* pauseButton() const { return pauseButton_; }
    QWidget* iconView() const;
    QWidget* nameView() const;
    QWidget* loadView() const;
    QWidget* temperatureBarView() const;
    QString statusText() const;

signals:
    // The button column's width changed (the buttons-width preference).
    void buttonsWidthChanged(double width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyState(const ProcessRowState& previous, bool first);
    void layoutParts();
    QRect nameColumnRect() const;

    ProcessRowState state_;
    ProcessRowCallbacks callbacks_;
    RowIcon* icon_;
    FadeTruncatedText* name_;
    LoadColumn* load_;
    RowButton* killButton_;
    RowButton* pauseButton_;
    TemperatureBar* temperatureBar_;
    double buttonsWidth_ = -1;
    QString status_;
    QColor statusColor_;
};

} // namespace sorv
