#pragma once

#include "monitor/LoadZone.h"
#include "ui/kit/CPUHistoryShape.h"
#include "ui/kit/LoadColors.h"

#include <QEasingCurve>
#include <QWidget>

#include <optional>
#include <vector>

class QVariantAnimation;

namespace sorv {

class CPUHistoryLine;

// The label column of a metric row in the threshold band: the metric's name, the limit's number while the
// limit is being set, or the system's history while the history is shown. Right-aligned in its column.
class MetricLabel : public QWidget {
    Q_OBJECT
public:
    static constexpr int columnWidth = 56;
    static constexpr int trailingPadding = 8;
    static constexpr int sparklineWidth = 44;
    static constexpr int fontPixels = 10;
    static constexpr int historyAnimationMs = 200;

    // What the column shows for the row's value flag and the history display.
    struct Content {
        bool valueText = false; // the limit's number, else the name
        LoadColors::Level level = LoadColors::Level::secondary;
        double textOpacity = 1;
        bool sparkline = false;
    };
    static Content content(bool showsValue, bool showsHistory);

    // The limit cut toward zero to a whole number, then "%".
    static QString limitText(double limit);
    static QString name(LoadMetric metric);
    // Letter tracking of the label's text, in points.
    static double tracking(LoadMetric metric);

    explicit MetricLabel(LoadMetric metric, QWidget* parent = nullptr);

    // Eases to what the flag and the history display call for.
    void setShown(bool showsValue, bool showsHistory);
    void setLimit(double limit);
    // The system's series, oldest minute first.
    void setHistory(const HistoryValues& values);

    LoadMetric metric() const { return metric_; }
    Content current() const { return content(showsValue_, showsHistory_); }
    QString text() const;
    const HistoryValues& history() const;
    CPUHistoryLine* sparkline() const { return sparkline_; }
    // The baseline of the text in a column of the given height.
    int baseline(int height) const;

    QSize sizeHint() const override;

protected:
    // The label's metric() above names what it shows; the paint device's metrics stay reachable.
    using QWidget::metric;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void animate(QVariantAnimation* animation, double& value, double target, int ms,
                 QEasingCurve::Type curve);

    LoadMetric metric_;
    bool showsValue_ = false;
    bool showsHistory_ = false;
    double limit_ = 0;
    CPUHistoryLine* sparkline_;
    // 0 shows the name, 1 the number; 0 hides the sparkline, 1 shows it.
    double valueMix_ = 0;
    double sparklineMix_ = 0;
    QVariantAnimation* valueAnimation_;
    QVariantAnimation* sparklineAnimation_;
};

} // namespace sorv
