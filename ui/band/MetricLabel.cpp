/*
 * Shows a metric's name, its limit or a history line in one narrow column and fades between them.
 * setShown records two flags, content() decides from them what should be visible, and two
 * animations move the mix values towards that; paintEvent draws the name and the number at
 * opacities taken from the mixes, while the history line is a child widget with its own opacity.
 * The limit and the history can be set at any time, whether or not they are visible.
 */
#include "ui/band/MetricLabel.h"

#include "ui/band/ValueFlash.h"
#include "ui/kit/CPUHistoryLine.h"

#include <QFontDatabase>
#include <QPaintEvent>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace sorv {

namespace {

QFont captionFont(LoadMetric metric) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(MetricLabel::fontPixels);
    font.setLetterSpacing(QFont::AbsoluteSpacing, MetricLabel::tracking(metric));
    return font;
}

} // namespace

// The number wins over the history: with both flags set the sparkline is off, and it returns once
// the value flag drops.
MetricLabel::Content MetricLabel::content(bool showsValue, bool showsHistory) {
    Content out;
    out.valueText = showsValue;
    out.level = showsValue ? LoadColors::Level::primary : LoadColors::Level::secondary;
    out.sparkline = showsHistory && !showsValue;
    out.textOpacity = out.sparkline ? 0 : 1;
    return out;
}

QString MetricLabel::limitText(double limit) {
    // A value of 79.9 gives "79%". NaN and infinity give "0%", because converting them to an
    // integer is undefined.
    const long long whole = std::isfinite(limit) ? static_cast<long long>(std::trunc(limit)) : 0;
    return QStringLiteral("%1%").arg(whole);
}

QString MetricLabel::name(LoadMetric metric) {
    return metric == LoadMetric::memory ? QStringLiteral("RAM") : QStringLiteral("CPU");
}

double MetricLabel::tracking(LoadMetric metric) {
    return metric == LoadMetric::memory ? 1.7 : 0.7;
}

MetricLabel::MetricLabel(LoadMetric metric, QWidget* parent)
    : QWidget(parent), metric_(metric), sparkline_(new CPUHistoryLine(this)),
      valueAnimation_(new QVariantAnimation(this)), sparklineAnimation_(new QVariantAnimation(this)) {
    setFont(captionFont(metric));
    // The bar beside it carries the row's accessibility.
    setAccessibleName(QString());
    // The label lets clicks and hovering through to the widget beneath it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Matches the initial sparklineMix_ of 0, as the animation sets the opacity only once it runs.
    sparkline_->setOpacity(0);
    connect(valueAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        valueMix_ = value.toDouble();
        update();
    });
    connect(sparklineAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        sparklineMix_ = value.toDouble();
        sparkline_->setOpacity(sparklineMix_);
        update();
    });
}

void MetricLabel::animate(QVariantAnimation* animation, double& value, double target, int ms,
                          QEasingCurve::Type curve) {
    // setShown is called again for unchanged flags, and restarting each time would keep stretching
    // the fade. The end value serves as the memory of the last target; it is invalid before the
    // first call, so that one goes through.
    if (animation->endValue().isValid() && animation->endValue().toDouble() == target) {
        return;
    }
    animation->stop();
    // Starting from the present mix lets a fade that is reversed halfway turn back from where it
    // is.
    animation->setStartValue(value);
    animation->setEndValue(target);
    animation->setDuration(ms);
    animation->setEasingCurve(curve);
    animation->start();
}

void MetricLabel::setShown(bool showsValue, bool showsHistory) {
    showsValue_ = showsValue;
    showsHistory_ = showsHistory;
    const Content now = current();
    // The number comes in quickly and goes slowly; the history eases both ways.
    if (now.valueText) {
        animate(valueAnimation_, valueMix_, 1, static_cast<int>(ValueFlash::showDuration.count()),
                QEasingCurve::OutQuad);
    } else {
        animate(valueAnimation_, valueMix_, 0, static_cast<int>(ValueFlash::fadeDuration.count()),
                QEasingCurve::InOutQuad);
    }
    animate(sparklineAnimation_, sparklineMix_, now.sparkline ? 1 : 0, historyAnimationMs,
            QEasingCurve::InOutQuad);
    update();
}

void MetricLabel::setLimit(double limit) {
    if (limit != limit_) {
        limit_ = limit;
        update();
    }
}

void MetricLabel::setHistory(const HistoryValues& values) {
    sparkline_->setValues(values);
}

const HistoryValues& MetricLabel::history() const {
    return sparkline_->shape().values();
}

void MetricLabel::resizeEvent(QResizeEvent*) {
    // At the column's trailing edge, a point clear of the row above and below.
    sparkline_->setGeometry(columnWidth - sparklineWidth, 1, sparklineWidth, std::max(0, height() - 2));
}

// Tells what the label is heading for, which during a fade can differ from what is still partly
// drawn.
QString MetricLabel::text() const {
    return current().valueText ? limitText(limit_) : name(metric_);
}

int MetricLabel::baseline(int height) const {
    const QFontMetrics metrics = fontMetrics();
    // Centres the font's line in the height, then goes down by the ascent: for a height of 16, a
    // font height of 12 and an ascent of 9 this is 2 + 9 = 11.
    return (height - metrics.height()) / 2 + metrics.ascent();
}

QSize MetricLabel::sizeHint() const {
    return {columnWidth + trailingPadding, fontMetrics().height()};
}

void MetricLabel::paintEvent(QPaintEvent* event) {
    // The bar's thumb overhangs this label's padding and repaints it at every frame of the bar's fill;
    // the text ends at the column's edge (and its tracking), so such a frame has nothing to draw here.
    const QRect textArea(0, 0, columnWidth + static_cast<int>(std::ceil(tracking(metric_))) + 1, height());
    if (!event->region().intersects(textArea)) {
        return;
    }
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setFont(font());
    const QRect column(0, 0, columnWidth, height());
    const QPalette& colours = palette();
    const auto drawText = [&](const QString& text, LoadColors::Level level, double opacity) {
        if (opacity <= 0) {
            return;
        }
        painter.setPen(LoadColors::withAlpha(LoadColors::foreground(colours, level), opacity));
        // Letter spacing also follows the last letter; the text ends at the column's edge all the same.
        const int advance = fontMetrics().horizontalAdvance(text);
        const double trailing = tracking(metric_);
        // QRect::right() is the last pixel inside, hence the 1. An advance of 24 with a tracking
        // of 0.7 starts the text at 56 - 24 + 0.7 = 32.7.
        painter.drawText(QPointF(column.right() + 1 - advance + trailing, baseline(height())), text);
    };
    // The two factors let either the number or the sparkline push the name out. Halfway to the
    // number, with no sparkline, name and number are both drawn at half opacity.
    drawText(name(metric_), LoadColors::Level::secondary, (1 - valueMix_) * (1 - sparklineMix_));
    drawText(limitText(limit_), LoadColors::Level::primary, valueMix_);
}

} // namespace sorv
