#pragma once

#include "monitor/LoadZone.h"
#include "support/AnalyticsProperties.h"
#include "support/Clock.h"
#include "support/Observable.h"
#include "ui/band/CoachMark.h"
#include "ui/band/ValueFlash.h"

#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class QShortcut;

namespace sorv {

namespace platform {
class UserDefaults;
}
class ListThresholdBar;
class MetricLabel;
class PlainButton;
class PopoverState;
class ProcessMonitor;
class TwoLinesTip;

// The top of the panel card: the quit button at the left, and at the right the RAM and the CPU rows, each
// a label column and a threshold bar. Dragging a bar moves the monitor's limit and lists the rows again at
// once; releasing it reports the new limit. On the third to fifth opening a tip under the CPU bar explains
// its two fills.
class ThresholdBand : public QWidget {
    Q_OBJECT
public:
    static constexpr const char* hidesTwoLinesTipKey = "hidesTwoLinesTip";
    static constexpr int padding = 12;
    static constexpr int spacing = 12;
    static constexpr int rowSpacing = 4;
    // The bars' width until the rows' button column has been measured.
    static constexpr int defaultBarWidth = 122;
    static constexpr double defaultLimit = 80;

    struct Environment {
        // Keeps "Don't show again"; empty: the user's own settings.
        std::shared_ptr<platform::UserDefaults> defaults;
        // Reports a user-interface action; empty: Analytics::ui.
        std::function<void(const std::string& element, const AnalyticsProperties& properties)> reportUi;
        // The application's normal quit; empty: the event loop's quit, after which the program resumes
        // what it paused.
        std::function<void()> quit;
        // The value flashes' delays; empty: timers.
        ValueFlash::Schedule schedule;
        // The date the system history is read at; empty: the system clock.
        std::function<WallTime()> now;
        // Hangs a tip under `anchor` while `presented`, building its content with `tip`, which the caller
        // then owns; called at every change of the tip's condition. Empty: a coach mark on the anchor.
        std::function<void(QWidget* anchor, bool presented, std::function<QWidget*()> tip)> presentTip;
        // Where the coach mark of `presentTip`'s default may go; empty: its own default.
        CoachMark::RoomOf tipRoom;
    };

    // The tip shows on the third to fifth opening, unless closed in this run or turned off for good.
    static bool showsTwoLinesTip(std::int64_t openCount, bool hidesForever, bool dismissed);

    ThresholdBand(ProcessMonitor& monitor, PopoverState& state, Environment environment = {},
                  QWidget* parent = nullptr);
    ~ThresholdBand() override;

    // The rows' button column, as last measured; 0 or less leaves the bars at their default width.
    void setButtonsWidth(double width);
    double buttonsWidth() const { return buttonsWidth_; }
    int barWidth() const;

    // "Don't show again" was chosen, in this run or an earlier one.
    bool hidesTwoLinesTipForever() const;
    bool isShowingTwoLinesTip() const { return tipShown_; }

    void quit();

    ListThresholdBar* ramBar() const { return ramBar_; }
    ListThresholdBar* cpuBar() const { return cpuBar_; }
    MetricLabel* ramLabel() const { return ramLabel_; }
    MetricLabel* cpuLabel() const { return cpuLabel_; }
    PlainButton* quitButton() const { return quitButton_; }
    // The tip's content, wired to this band; safe to outlive it.
    TwoLinesTip* twoLinesTip();
    const ValueFlash& showsMemoryValue() const { return showsMemoryValue_; }
    const ValueFlash& showsCPUValue() const { return showsCPUValue_; }

    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Layout {
        QRect quit;
        QRect ramLabel, ramBar, cpuLabel, cpuBar;
        int height = 0;
    };
    Layout layoutFor(int width) const;
    int rowHeight() const;

    ListThresholdBar* makeBar(LoadMetric metric, ValueFlash& flash);
    void refresh();
    void refreshLabels();
    void updateTip();
    void report(const std::string& element, const AnalyticsProperties& properties = {}) const;

    ProcessMonitor& monitor_;
    PopoverState& state_;
    Environment env_;
    double buttonsWidth_ = 0;
    bool tipShown_ = false;

    ValueFlash showsMemoryValue_;
    ValueFlash showsCPUValue_;
    PlainButton* quitButton_;
    QShortcut* quitShortcut_;
    MetricLabel* ramLabel_;
    MetricLabel* cpuLabel_;
    ListThresholdBar* ramBar_;
    ListThresholdBar* cpuBar_;

    Subscription monitorSubscription_;
    Subscription historySubscription_;
    Subscription openCountSubscription_;
    Subscription dismissedSubscription_;
    Subscription memoryFlashSubscription_;
    Subscription cpuFlashSubscription_;
};

} // namespace sorv
