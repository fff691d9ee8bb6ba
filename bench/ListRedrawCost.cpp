#include "ListRedrawCost.h"

#include "Cost.h"

#include "app/LinuxEnvironment.h"
#include "app/popover/PopoverPanelController.h"
#include "monitor/ProcessMonitor.h"
#include "ui/DetachedCloseButton.h"
#include "ui/ListedRows.h"
#include "ui/MenuBarContentView.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <ctime>

#include <algorithm>
#include <numeric>
#include <random>
#include <vector>

namespace sorv::bench {
namespace {

// Of the whole process: Qt hands large fills to threads of its own.
double processCpuMs() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

void runEventLoop(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counted apart from the timed ticks: an application-wide filter sees every event and would weigh on them.
class FrameCounter final : public QObject {
public:
    std::size_t frames = 0;
    std::size_t paints = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint) {
            ++paints;
        } else if (event->type() == QEvent::UpdateRequest && watched->isWidgetType() &&
                   static_cast<QWidget*>(watched)->isWindow()) {
            ++frames;
        }
        return false;
    }
};

} // namespace

ListRedrawCost measureListRedraw(int ticks) {
    QTemporaryDir dir;
    auto env = linuxMonitorEnvironment();
    env.defaults = std::make_shared<platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.dataFolder = dir.filePath("data").toStdString();
    env.startsTimer = false;
    env.powerState = nullptr;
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
    runEventLoop(tickMs);

    ListRedrawCost cost;
    cost.ticks = static_cast<std::size_t>(ticks);
    std::vector<double> perTick;
    for (int i = 0; i < ticks; ++i) {
        const double start = processCpuMs();
        publish();
        runEventLoop(tickMs);
        perTick.push_back(processCpuMs() - start);
    }
    cost.medianCpuMs = median(perTick);
    cost.meanCpuMs = std::accumulate(perTick.begin(), perTick.end(), 0.0) / std::max<double>(1, ticks);

    FrameCounter counter;
    qApp->installEventFilter(&counter);
    constexpr int countedTicks = 10;
    for (int i = 0; i < countedTicks; ++i) {
        publish();
        runEventLoop(tickMs);
    }
    qApp->removeEventFilter(&counter);
    cost.framesPerTick = static_cast<double>(counter.frames) / countedTicks;
    cost.paintsPerTick = static_cast<double>(counter.paints) / countedTicks;
    controller.close();
    return cost;
}

} // namespace sorv::bench
