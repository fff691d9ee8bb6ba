/*
 * Runs the monitor and the panel inside the benchmark's own process and takes the CPU time spent
 * while the panel is open. One measurement lets the event loop run for whole spans, so that the
 * monitor's timer, the animations and the painting all fall into the figure. The other has no
 * timer: it ticks, sets the query and repaints by hand, timing each step. Both keep settings and
 * data in a temporary folder, and both open the panel before they set its search or reach for its
 * list.
 */
#include "PanelCost.h"

#include "Cost.h"
#include "PaintCounter.h"

#include "app/LinuxEnvironment.h"
#include "app/PanelContent.h"
#include "monitor/ProcessMonitor.h"
#include "panel/KeyablePanel.h"
#include "panel/PopoverCanvas.h"
#include "panel/PopoverPanelController.h"
#include "platform/linux/CleanChild.h"
#include "ui/MenuBarContentView.h"

#include <QApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

namespace sorv::bench {
namespace {

// Steps down from the panel to its canvas to the canvas's content, and answers null if one of
// these is absent or of another type, so callers test the result.
MenuBarContentView* contentOf(const PopoverPanelController& controller) {
    const auto* canvas =
        controller.panel() ? qobject_cast<PopoverCanvas*>(controller.panel()->content()) : nullptr;
    return canvas ? qobject_cast<MenuBarContentView*>(canvas->content()) : nullptr;
}

// The program's own panel wiring; `controller` is read when the content is made, at the first opening.
PopoverPanelController::Environment panelEnvironment(const MonitorEnvironment& env,
                                                     PopoverPanelController*& controller) {
    PopoverPanelController::Environment panel;
    panel.defaults = env.defaults;
    PanelContentServices services;
    // Reads the caller's pointer through a reference when called, not now: the controller needs
    // this environment to be constructed, so its address is not known yet. The pointer must
    // outlive these services.
    services.controller = [&controller] { return controller; };
    services.defaults = env.defaults;
    panel.views = panelContentViews(std::move(services));
    return panel;
}

} // namespace

void runEventLoop(double seconds) {
    QEventLoop loop;
    // Set before the loop starts, so that quit arrives inside exec. The cast drops what is below a
    // millisecond: 6 s becomes 6000.
    QTimer::singleShot(static_cast<int>(seconds * 1000), &loop, &QEventLoop::quit);
    loop.exec();
}

MonitorEnvironment panelMonitorEnvironment(const QTemporaryDir& dir, bool timer) {
    auto env = linuxMonitorEnvironment();
    env.defaults = std::make_shared<platform::UserDefaults>(dir.filePath("settings.ini").toStdString());
    env.dataFolder = dir.filePath("data").toStdString();
    env.startsTimer = timer;
    env.powerState = nullptr;
    return env;
}

PanelOpenCost measurePanelOpen(double seconds) {
    // Declared first and so destroyed last: the folder is removed with it, and holds the settings,
    // the data and the copied shell.
    QTemporaryDir dir;
    // Ten children under a name of their own: each works a little, then sleeps, so their figures move.
    const std::string shell = dir.filePath("sorvbenchrow").toStdString();
    std::filesystem::copy_file("/bin/sh", shell);
    std::vector<pid_t> children;
    for (int i = 0; i < 10; ++i) {
        // The first child counts to 200 between sleeps and the tenth to 2000, so their loads
        // differ.
        const std::string loop = "while :; do i=0; while [ $i -lt " + std::to_string(200 * (i + 1)) +
                                 " ]; do i=$((i+1)); done; sleep 1; done";
        if (const auto pid = platform::spawnCleanChild(shell, {shell, "-c", loop})) {
            children.push_back(*pid);
        }
    }

    const auto env = panelMonitorEnvironment(dir, true);
    ProcessMonitor monitor(env);
    PopoverPanelController* made = nullptr;
    PopoverPanelController controller(panelEnvironment(env, made));
    made = &controller;
    controller.open(monitor);
    controller.state().isSearchRevealed = true;
    controller.state().searchQuery = std::string("sorvbenchrow");
    runEventLoop(6); // the first ticks, the rows' arrival and their animations

    PanelOpenCost cost;
    cost.seconds = seconds;
    // For 60 s top is asked for 13 reports: one at once and 12 after waits of 5 s, which fill the
    // span. A pid of 0 stands for a top that did not start.
    const pid_t top =
        platform::spawnCleanChild("/usr/bin/top", {"/usr/bin/top", "-b", "-d", "5", "-n",
                                                   std::to_string(static_cast<int>(seconds / 5) + 1)})
            .value_or(0);
    const double start = processCpuMs();
    runEventLoop(seconds);
    cost.sorvCpuMs = processCpuMs() - start;
    if (top > 0) {
        int status = 0;
        rusage usage{};
        // wait4 gives the usage of this one child and blocks until it ends, which is why Sorv's
        // own span is closed before. A top that was killed or failed leaves the optional empty.
        if (::wait4(top, &status, 0, &usage) == top && WIFEXITED(status) && WEXITSTATUS(status) == 0) {
            cost.topCpuMs = (static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e3 +
                             static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e3);
        }
    }
    if (const MenuBarContentView* content = contentOf(controller)) {
        cost.rows = content->list()->model().displayed().size();
    }

    // The same again with the search field unfocused: no caret at all.
    if (QWidget* focused = QApplication::focusWidget()) {
        focused->clearFocus();
    }
    const double still = processCpuMs();
    runEventLoop(seconds);
    cost.sorvCpuMsUnfocused = processCpuMs() - still;

    // The paints are counted over a further span: a filter that sees every event would weigh on the timed
    // ones.
    PaintCounter paints;
    qApp->installEventFilter(&paints);
    runEventLoop(seconds);
    qApp->removeEventFilter(&paints);
    cost.frames = paints.frames;
    cost.paints = paints.paints();
    for (const auto& [type, count] : paints.byClass) {
        cost.paintsByClass.emplace_back(type->className(), count);
    }
    std::sort(cost.paintsByClass.begin(), cost.paintsByClass.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    controller.close();
    // The children loop for ever, so they are killed, then waited for, lest they stay in the
    // process table as zombies.
    for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    return cost;
}

SearchKeystrokeCost measureSearchKeystroke(int rounds) {
    QTemporaryDir dir;
    const auto env = panelMonitorEnvironment(dir, false);
    ProcessMonitor monitor(env);
    for (int i = 0; i < 3; ++i) {
        monitor.tick();
    }
    PopoverPanelController* made = nullptr;
    PopoverPanelController controller(panelEnvironment(env, made));
    made = &controller;
    controller.open(monitor);
    controller.state().isSearchRevealed = true;
    QWidget* window = controller.panel();
    const MenuBarContentView* content = contentOf(controller);

    // The benchmark's own sleeping children match every one of these.
    const std::vector<std::string> typed = {"s", "so", "sor", "sorv", "sorv_", "sorv_b"};
    std::vector<double> keystrokes;
    std::vector<double> ticks;
    SearchKeystrokeCost cost;
    for (int round = 0; round < rounds; ++round) {
        // Clearing the query and repainting goes untimed, so that the tick is not charged for the
        // last round's change and the first keystroke narrows the whole list.
        controller.state().searchQuery = std::string();
        window->repaint();
        ticks.push_back(costOf([&] {
                            monitor.tick();
                            window->repaint();
                        }).cpuMs);
        for (const std::string& query : typed) {
            keystrokes.push_back(costOf([&] {
                                     // repaint draws before it returns, where update would only
                                     // queue the paint past the end of the timed step.
                                     controller.state().searchQuery = query;
                                     window->repaint();
                                 }).cpuMs);
        }
        if (content != nullptr) {
            cost.results = content->list()->model().displayed().size();
        }
    }
    controller.close();
    cost.keystrokeCpuMs = median(keystrokes);
    cost.tickCpuMs = median(ticks);
    return cost;
}

} // namespace sorv::bench
