#include "ListRedrawCost.h"

#include "Cost.h"
#include "PaintCounter.h"
#include "PanelCost.h"

#include "monitor/ProcessMonitor.h"
#include "panel/KeyablePanel.h"
#include "panel/PopoverPanelController.h"
#include "ui/DetachedCloseButton.h"
#include "ui/MenuBarContentView.h"
#include "ui/kit/FrameClock.h"
#include "ui/list/ListedRows.h"
#include "ui/list/ProcessRow.h"

#include <QAnimationDriver>
#include <QApplication>
#include <QEvent>
#include <QTemporaryDir>
#include <QVariantAnimation>
#include <QWidget>

#include <algorithm>
#include <chrono>
#include <functional>
#include <random>
#include <unordered_map>
#include <vector>

namespace sorv::bench {
namespace {

// The frames the program's clock gives, stepped here rather than by a timer, so that every run draws the
// same frames and no wait for a timer counts in the figure.
class SteppedFrames final : public QAnimationDriver {
public:
    explicit SteppedFrames(std::chrono::nanoseconds period) : period_(period) {}

    qint64 elapsed() const override {
        return std::chrono::duration_cast<std::chrono::milliseconds>(now_).count();
    }
    std::chrono::nanoseconds now() const { return now_; }

    // One frame: the animations move on, then the window repaints what they changed.
    void step() {
        now_ += period_;
        advance();
        QCoreApplication::sendPostedEvents();
    }

private:
    std::chrono::nanoseconds period_;
    std::chrono::nanoseconds now_{0};
};

// The places each watched row takes: one per frame in which it moved.
class MoveCounter final : public QObject {
public:
    void watch(QObject* row) {
        row->installEventFilter(this);
        watched_.push_back(row);
    }
    void unwatchAll() {
        for (QObject* row : watched_) {
            row->removeEventFilter(this);
        }
        watched_.clear();
    }
    void reset() { moves_.clear(); }
    int most() const {
        int most = 0;
        for (const auto& [row, count] : moves_) {
            most = std::max(most, count);
        }
        return most;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Move) {
            ++moves_[watched];
        }
        return false;
    }

private:
    std::vector<QObject*> watched_;
    std::unordered_map<const QObject*, int> moves_;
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

    // The frames a move draws, counted apart from the timed ticks. The ten rows stay for the whole measure.
    {
        MoveCounter counter;
        for (ProcessRow* row : controller.panel()->findChildren<ProcessRow*>()) {
            counter.watch(row);
        }
        std::vector<double> perTick;
        for (int i = 0; i < std::min(ticks, 10); ++i) {
            counter.reset();
            publish();
            runEventLoop(tickMs / 1000.0);
            perTick.push_back(counter.most());
        }
        counter.unwatchAll();
        cost.moveFrames = median(perTick);
        cost.refreshRate = FrameClock::screenRefreshRate();
    }

    // Qt takes a second driver only once the first has gone.
    clock.uninstall();
    SteppedFrames frames(clock.period());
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
        const std::chrono::nanoseconds end = frames.now() + std::chrono::milliseconds(tickMs);
        while (frames.now() < end) {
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
