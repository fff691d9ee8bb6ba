#pragma once

#include "ui/list/ProcessRowModel.h"
#include "ui/list/ProcessRowState.h"

#include <QWidget>

#include <functional>

class QLabel;

namespace sorv {

class RowButton;
class FadeTruncatedText;
class LoadColumn;
class RowIcon;
class TemperatureBar;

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
    RowIcon* iconView() const { return icon_; }
    FadeTruncatedText* nameView() const { return name_; }
    QLabel* statusView() const { return status_; }
    LoadColumn* loadView() const { return load_; }
    TemperatureBar* temperatureBarView() const { return temperatureBar_; }

signals:
    // The button column's width changed (the buttons-width preference).
    void buttonsWidthChanged(double width);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void applyState();
    void applyLoad();
    void layoutParts();
    void dispatch(RowAction action) const;
    bool opensAt(const QPoint& point) const;
    int nameColumnHeight() const;

    ProcessRowState state_;
    ProcessRowCallbacks callbacks_;
    RowIcon* icon_;
    FadeTruncatedText* name_;
    QLabel* status_;
    LoadColumn* load_;
    RowButton* killButton_;
    RowButton* pauseButton_;
    TemperatureBar* temperatureBar_;
    std::optional<std::string> iconSource_;
    QRect nameColumn_;
    bool pressedToOpen_ = false;
    double buttonsWidth_ = -1;
};

} // namespace sorv
