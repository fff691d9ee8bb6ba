#pragma once

#include "ui/kit/CPUHistoryShape.h"

#include <QWidget>

namespace sorv {

// A five-hour history of one percentage as a thin line over whatever frame it is given (44 wide where
// the panel uses it). Passive: it keeps its values and draws them, adding nothing to accessibility.
class CPUHistoryLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int frameWidth = 44;
    static constexpr double lineWidth = 1.5;

    explicit CPUHistoryLine(QWidget* parent = nullptr);

    // Redraws at once; the old line is not blended into the new one.
    void setValues(const HistoryValues& values);
    const CPUHistoryShape& shape() const { return shape_; }
    // For a row fading the line in and out.
    void setOpacity(double opacity);

    // Draws the line, so that a view can show it without a widget of its own.
    static void paint(QPainter& painter, const CPUHistoryShape& shape, const QRectF& rect,
                      const QColor& color);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    CPUHistoryShape shape_;
    double opacity_ = 1;
};

} // namespace sorv
