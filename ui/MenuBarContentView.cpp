#include "ui/MenuBarContentView.h"

#include <QEvent>
#include <QLocale>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace sorv {

MenuBarContentView::MenuBarContentView(ProcessMonitor& monitor, PopoverState& state, QWidget* parent)
    : QWidget(parent), monitor_(monitor), state_(state) {
    setFixedWidth(contentWidth);
    rowsSubscription_ = monitor_.topProcesses().onAssign([this](const std::vector<ProcessLoad>&) {
        updateGeometry();
        update();
    });
    busySubscription_ = monitor_.busyPercent().onAssign([this](double) { update(); });
    pressureSubscription_ = monitor_.memoryPressure().onAssign([this](double) { update(); });
}

namespace {
constexpr int machineLines = 2;
}

int MenuBarContentView::lineHeight() const {
    return fontMetrics().height() + 6;
}

// Read from the monitor rather than from a copy, so that whoever hears of new rows first measures them.
QSize MenuBarContentView::sizeHint() const {
    const auto lines = machineLines + static_cast<int>(monitor_.topProcesses()().size());
    return {contentWidth, 2 * padding + lines * lineHeight()};
}

QString MenuBarContentView::figure(const ProcessLoad& row) {
    if (row.temperatureCelsius) {
        return QStringLiteral("%1 °C").arg(std::lround(*row.temperatureCelsius));
    }
    if (row.memoryBytes) {
        return QLocale().formattedDataSize(static_cast<qint64>(*row.memoryBytes), 1);
    }
    return QStringLiteral("%1%").arg(row.cpuPercent, 0, 'f', 0);
}

void MenuBarContentView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    const QFontMetrics metrics = fontMetrics();
    const int inner = width() - 2 * padding;
    int y = padding;
    const auto machineLine = [&](const QString& name, double value, double limit) {
        const QRect line(padding, y, inner, lineHeight());
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("%1% / %2%").arg(std::lround(value)).arg(std::lround(limit)));
        y += lineHeight();
    };
    machineLine(QStringLiteral("CPU"), monitor_.busyPercent()(), monitor_.visibilityThreshold()());
    machineLine(QStringLiteral("RAM"), monitor_.memoryPressure()(), monitor_.memoryThreshold()());
    for (const ProcessLoad& row : monitor_.topProcesses()()) {
        if (y >= height()) {
            break;
        }
        const QRect line(padding, y, inner, lineHeight());
        const QString value = figure(row);
        const int valueWidth = metrics.horizontalAdvance(value);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter, value);
        const QString name = metrics.elidedText(QString::fromStdString(row.displayName), Qt::ElideRight,
                                                std::max(0, inner - valueWidth - padding));
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter, name);
        y += lineHeight();
    }
}

void MenuBarContentView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange) {
        updateGeometry();
    }
    QWidget::changeEvent(event);
}

} // namespace sorv
