/*
 * Shows a CPU and a memory figure in one place, or a sparkline instead of them. Three animated
 * values drive it: an opacity for each figure, which only repaints, and the share of the history
 * shown, which also changes the width and so goes through step. The width runs between that of the
 * figures and the sparkline's 44. Text layouts and the measured width are kept between repaints
 * and dropped when the figures or the font change.
 */
#include "ui/list/LoadColumn.h"

#include "ui/kit/Appearance.h"
#include "ui/kit/CPUHistoryLine.h"

#include <QEvent>
#include <QHashFunctions>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sorv {

LoadColumn::LoadColumn(QWidget* parent)
    : QAbstractButton(parent), cpuOpacity_(1, [this] { update(); }), memoryOpacity_(0, [this] { update(); }),
      historyShown_(0, [this] { step(); }), shape_(HistoryValues{}) {
    setFocusPolicy(Qt::NoFocus);
    QFont figures = font();
    figures.setPixelSize(fontPixels);
    setFont(figures);
    cpuText_.setTextFormat(Qt::PlainText);
    memoryText_.setTextFormat(Qt::PlainText);
}

void LoadColumn::setFigures(const QString& cpu, const QString& memory) {
    if (cpu == cpu_ && memory == memory_) {
        return;
    }
    cpu_ = cpu;
    memory_ = memory;
    cpuText_.setText(cpu);
    memoryText_.setText(memory);
    forgetFigureLayout();
    updateGeometry();
    update();
}

void LoadColumn::setFigureOpacities(double cpu, double memory) {
    // A hidden column has nobody to show a fade to, so it gets no duration.
    const int duration = isVisible() ? 180 : 0;
    cpuOpacity_.animateTo(cpu, duration, easeInOutCurve());
    memoryOpacity_.animateTo(memory, duration, easeInOutCurve());
}

void LoadColumn::setHistory(const std::optional<HistoryValues>& history) {
    // When the history goes away the old shape stays, so that the sparkline still has its line
    // while it fades out.
    if (history) {
        shape_ = CPUHistoryShape(*history);
    }
    const double shown = history ? 1 : 0;
    // Read before the animation is touched, to tell below whether this call changed anything.
    const double before = historyShown_.value();
    if (isVisible()) {
        historyShown_.animateTo(shown, 200, easeInOutCurve());
    } else {
        historyShown_.jumpTo(shown);
    }
    // Without a history and with none shown, a tick changes nothing here: no relayout, no repaint.
    if (historyShown_.value() == shown && (history || before != shown)) {
        // A running animation is not at its target yet and calls step by itself; this call serves
        // a value that is already there, as when a new history replaces one fully shown.
        step();
    }
}

void LoadColumn::step() {
    updateGeometry();
    onWidthStep_();
    update();
}

void LoadColumn::forgetFigureLayout() {
    cpuTextStale_ = true;
    memoryTextStale_ = true;
    figuresWidth_.reset();
}

double LoadColumn::figuresWidth() const {
    if (!figuresWidth_) {
        const QFontMetricsF metrics(font());
        // The wider of the two, whichever is visible, so the column keeps its width while one
        // figure fades into the other.
        figuresWidth_ = std::max(metrics.horizontalAdvance(cpu_), metrics.horizontalAdvance(memory_));
    }
    return *figuresWidth_;
}

int LoadColumn::restingWidth() const {
    // Asks for the target, not the current value, and so gives the width at which a running
    // animation will end.
    return historyShown_.target() > 0 ? CPUHistoryLine::frameWidth
                                      : static_cast<int>(std::ceil(figuresWidth()));
}

int LoadColumn::currentWidth() const {
    const double figures = std::ceil(figuresWidth());
    const double shown = historyShown_.value();
    // Figures 30 wide with the history half shown give 30 + 14 * 0.5 = 37.
    return static_cast<int>(std::lround(figures + (CPUHistoryLine::frameWidth - figures) * shown));
}

QSize LoadColumn::sizeHint() const {
    return {currentWidth(), QFontMetrics(font()).height()};
}

void LoadColumn::paintEvent(QPaintEvent* event) {
    QPainter painter(this);
    const double shown = historyShown_.value();
    if (shown > 0) {
        // The sparkline keeps to the trailing edge, 44 wide, with its padding above and below.
        const double lineWidth = std::min<double>(width(), CPUHistoryLine::frameWidth);
        const QRectF frame(width() - lineWidth, sparklinePadding, lineWidth,
                           height() - 2.0 * sparklinePadding);
        painter.setOpacity(shown);
        CPUHistoryLine::paint(painter, shape_, frame, appearance::foreground(palette(), 0.7));
        // Back to full, or the figures' picture would be painted at the sparkline's opacity.
        painter.setOpacity(1);
    }
    // Both figures fade out entirely as the sparkline comes in.
    const double figures = 1 - shown;
    const double cpu = cpuOpacity_.value() * figures;
    const double memory = memoryOpacity_.value() * figures;
    if (cpu <= 0 && memory <= 0) {
        return;
    }
    // The figures change once a tick, and the row repaints at every frame of a move: kept as a picture.
    const QColor pen = appearance::foreground(palette(), appearance::secondaryOpacity);
    // The opacities are drawn into the picture, so they belong in the key beside the texts, the
    // colour and the font.
    const std::size_t key = qHashMulti(0, cpu_, memory_, cpu, memory, pen.rgba(), font());
    figuresPicture_.paint(painter, event->region(), size(), key, [&](QPainter& picture) {
        picture.setPen(pen);
        picture.setFont(font());
        const auto draw = [&](QStaticText& text, bool& stale, double opacity) {
            if (opacity <= 0) {
                return;
            }
            // Laid out when first drawn after a change. Each text has its own flag, because a
            // figure at zero opacity returns above and stays stale until it shows.
            if (stale) {
                text.prepare(QTransform(), font());
                stale = false;
            }
            picture.setOpacity(opacity);
            const QSizeF size = text.size();
            // Each figure ends at the trailing edge, where the sparkline ends too.
            picture.drawStaticText(QPointF(width() - size.width(), (height() - size.height()) / 2), text);
        };
        draw(cpuText_, cpuTextStale_, cpu);
        draw(memoryText_, memoryTextStale_, memory);
    });
}

void LoadColumn::enterEvent(QEnterEvent* event) {
    // Set before the callback, so that a handler asking for the state gets the new one.
    hovering_ = true;
    onHoverChanged_();
    QAbstractButton::enterEvent(event);
}

void LoadColumn::leaveEvent(QEvent* event) {
    hovering_ = false;
    onHoverChanged_();
    QAbstractButton::leaveEvent(event);
}

void LoadColumn::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        // Both the measured width and the prepared texts were made for the old font.
        forgetFigureLayout();
        updateGeometry();
    }
    QAbstractButton::changeEvent(event);
}

} // namespace sorv
