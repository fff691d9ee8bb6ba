#pragma once

#include "app/popover/PopoverState.h"
#include "monitor/ProcessMonitor.h"

#include <QString>
#include <QWidget>

namespace sorv {

// The panel card's content: the machine's CPU and RAM figures against their limits, then one line per
// listed row, the name and its figure. Its ideal height is that of its lines; given another height it lays
// itself out in it and clips.
class MenuBarContentView : public QWidget {
    Q_OBJECT
public:
    static constexpr int contentWidth = 330;
    static constexpr int padding = 10;

    MenuBarContentView(ProcessMonitor& monitor, PopoverState& state, QWidget* parent = nullptr);

    QSize sizeHint() const override;

    int lineHeight() const;
    // What a row shows after its name: the temperature, the memory or the CPU share.
    static QString figure(const ProcessLoad& row);

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    ProcessMonitor& monitor_;
    PopoverState& state_;
    Subscription rowsSubscription_;
    Subscription busySubscription_;
    Subscription pressureSubscription_;
};

} // namespace sorv
