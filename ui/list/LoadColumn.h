#pragma once

#include "panel/PaintCache.h"
#include "ui/kit/AnimatedValue.h"
#include "ui/kit/CPUHistoryShape.h"
#include "ui/list/ProcessRowState.h"

#include <QAbstractButton>
#include <QStaticText>

#include <functional>
#include <optional>

namespace sorv {

// A row's load column: the CPU and the memory figure laid over each other (the column is as wide as the
// wider, so it keeps its width when they swap) or, while the history shows, a 44-point sparkline. A click
// toggles the history display; the pointer over it tells the row to swap the figures.
class LoadColumn : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int fontPixels = 14;
    static constexpr int sparklinePadding = 2;

    explicit LoadColumn(QWidget* parent = nullptr);

    // Called when the pointer enters or leaves, and at each step of the history's width change.
    void setOnHoverChanged(std::function<void()> handler) { onHoverChanged_ = std::move(handler); }
    void setOnWidthStep(std::function<void()> handler) { onWidthStep_ = std::move(handler); }

    void setFigures(const QString& cpu, const QString& memory);
    // Cross-fades over 0.18 s once on screen.
    void setFigureOpacities(double cpu, double memory);
    // Present: shows the sparkline in a 44-point column; the change eases over 0.2 s once on screen. The
    // line is painted here rather than by a child, so the column stays one accessible element.
    void setHistory(const std::optional<HistoryValues>& history);

    bool isHovering() const { return hovering_; }
    double targetCpuOpacity() const { return cpuOpacity_.target(); }
    double targetMemoryOpacity() const { return memoryOpacity_.target(); }
    const QString& cpuFigure() const { return cpu_; }
    const QString& memoryFigure() const { return memory_; }
    const CPUHistoryShape& historyShape() const { return shape_; }
    bool showsHistory() const { return historyShown_.target() > 0; }

    // The width the column takes now (easing between the figures' width and 44) and at rest.
    int currentWidth() const;
    int restingWidth() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    double figuresWidth() const;
    void forgetFigureLayout();
    void step();

    QString cpu_;
    QString memory_;
    // Laid out once per figure, at its first paint: rows repaint at every frame of a move or fade, and a
    // figure that is hidden or out of sight is never laid out.
    QStaticText cpuText_;
    QStaticText memoryText_;
    bool cpuTextStale_ = true;
    bool memoryTextStale_ = true;
    PaintCache figuresPicture_;
    mutable std::optional<double> figuresWidth_;
    bool hovering_ = false;
    AnimatedValue cpuOpacity_;
    AnimatedValue memoryOpacity_;
    AnimatedValue historyShown_;
    CPUHistoryShape shape_;
    std::function<void()> onHoverChanged_ = [] {};
    std::function<void()> onWidthStep_ = [] {};
};

} // namespace sorv
