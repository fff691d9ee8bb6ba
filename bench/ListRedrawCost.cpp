#include "ListRedrawCost.h"

#include "Cost.h"
#include "PaintCounter.h"
#include "PanelCost.h"

#include "app/popover/PopoverPanelController.h"
#include "monitor/ProcessMonitor.h"
#include "ui/DetachedCloseButton.h"
#include "ui/FrameClock.h"
#include "ui/ListedRows.h"
#include "ui/MenuBarContentView.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

namespace sorv::bench {
namespace {

// The frames the program's clock gives when nobody touches it, stepped here rather than by a timer, so that
// every run draws the same frames and no wait for a timer counts in the figure.
class SteppedFrames final : public QAnimationDriver {
public:
    static constexpr int frameMs = static_cast<int>(FrameClock::ownInterval.count());

    qint64 elapsed() const override { return now_; }

    // One frame: the animations move on, then the window repaints what they changed.
    void step() {
        now_ += frameMs;
        advance();
        QCoreApplication::sendPostedEvents();
    }

private:
    qint64 now_ = 0;
};

} // namespace

ListRedrawCost measureListRedraw(int ticks, FrameClock& clock) {
    QTemporaryDir dir;
    const auto env = panelMonitorEnvironment(dir, false);
    ProcessMonitor monitor(env);

    test::ListedRows rows;
    PopoverPanelController::Environment panel;
    panel.defaults = env.defaults;
    panel.views.makeContent = [&](ProcessMonitor& shown, PopoverState& state, QWidget* parent) -> QWidget* {
        MenuBarContentView::Environment content;
        content.defaults = env.defaults;
        content.rows = &rows;
        return new MenuBarContentView(shown, state, std::move(content), parent);
    };
    panel.views.makeCloseButton = [](std::function<void()> onClose, QWidget* parent) -> QWidget* {
        return new DetachedCloseButton(std::move(onClose), parent);
    };
    PopoverPanelController controller(std::move(panel));
    controller.open(monitor);

    // As the panel-open figure's children: a search lists them, and their figures jump at every tick, so
    // that every row moves.
    controller.state().isSearchRevealed = true;
    controller.state().searchQuery = std::string("worker");
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus(); // its caret would blink into the figures
    }
    std::mt19937 random(7);
    std::uniform_real_distribution<double> load(0, 60);
    const auto publish = [&] {
        std::vector<ProcessLoad> next;
        for (pid_t id = 1; id <= 10; ++id) {
            ProcessLoad row;
            row.id = id;
            row.displayName = "worker " + std::to_string(id);
            row.cpuPercent = load(random);
            next.push_back(row);
        }
        std::sort(next.begin(), next.end(),
                  [](const ProcessLoad& a, const ProcessLoad& b) { return a.cpuPercent > b.cpuPercent; });
        rows.searchRows = next;
        rows.publish(std::move(next));
    };
    constexpr int tickMs = 500; // the list's animations take 300 ms
    publish();
    runEventLoop(tickMs / 1000.0);

    ListRedrawCost cost;
    cost.ticks = static_cast<std::size_t>(ticks);
    const auto timed = [&](const std::function<void()>& showTick) {
        std::vector<double> perTick;
        for (int i = 0; i < ticks; ++i) {
            const double start = processCpuMs();
            showTick();
            perTick.push_back(processCpuMs() - start);
        }
        return median(perTick);
    };

    // As the panel runs: the program's frame clock wakes it for every frame.
    cost.onTimerCpuMs = timed([&] {
        publish();
        runEventLoop(tickMs / 1000.0);
    });

    // Qt takes a second driver only once the first has gone.
    clock.uninstall();
    SteppedFrames frames;
    frames.install();
    // Qt counts the time from where a driver last started, in its own clock: an animation that never ends
    // keeps this one running, so that the stepped time alone counts.
    QVariantAnimation keepsRunning;
    keepsRunning.setDuration(1000);
    keepsRunning.setLoopCount(-1);
    keepsRunning.start();
    const auto stepTick = [&] {
        publish();
        QCoreApplication::sendPostedEvents();
        for (int ms = 0; ms < tickMs; ms += SteppedFrames::frameMs) {
            frames.step();
        }
    };
    cost.steppedCpuMs = timed(stepTick);

    PaintCounter counter;
    qApp->installEventFilter(&counter);
    constexpr int countedTicks = 10;
    for (int i = 0; i < countedTicks; ++i) {
        stepTick();
    }
    qApp->removeEventFilter(&counter);
    keepsRunning.stop();
    frames.uninstall();
    clock.install();
    cost.framesPerTick = static_cast<double>(counter.frames) / countedTicks;
    cost.paintsPerTick = static_cast<double>(counter.paints()) / countedTicks;
    controller.close();
    return cost;
}

} // namespace sorv::bench
