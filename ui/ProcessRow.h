#pragma once

#include "ui/ProcessRowModel.h"
#include "ui/ProcessRowState.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPainter;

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
    // The list's selection highlight reaches this far past its row on every side.
    static constexpr QSize highlightOutset{6, 4};

    // The selection highlight of a row whose frame, outset included, is `area`.
    static void paintHighlight(QPainter& painter, const QRect& area, const QPalette& palette);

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
    // Whether the list's selection is on this row, whose own part of the highlight it then draws.
    void setSelected(bool selected);
    bool isSelected() const { return selected_; }
    // At rest a row paints its piece of the card itself, highlight included, so that a move copies its
    // pixels instead of painting it and all its parts again; while it fades it lets the list show through.
    bool paintsOwnBackground() const { return testAttribute(Qt::WA_OpaquePaintEvent); }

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
    void paintEvent(QPaintEvent* event) override;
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
    bool selected_ = false;
    double buttonsWidth_ = -1;
};

} // namespace sorv
