// The threshold band over a monitor of real processes: the machine's process table narrowed to this test's
// own children, on the real clock, with no sampling timer.
#include "ui/band/ThresholdBand.h"

#include "common/ChildProcessTable.h"
#include "common/ChildProcesses.h"
#include "common/EventRecorder.h"
#include "common/MonitorHarness.h"
#include "panel/PopoverState.h"
#include "ui/band/ListThresholdBar.h"

#include <gtest/gtest.h>

#include <QTest>

#include <unistd.h>

#include <algorithm>

namespace sorv {
namespace {

// Looks only at the rows the monitor publishes. A process can be measured, and so be among
// lastRealCandidates(), without being listed here.
bool listed(const ProcessMonitor& monitor, pid_t pid) {
    const auto& rows = monitor.topProcesses()();
    return std::any_of(rows.begin(), rows.end(), [pid](const ProcessLoad& row) { return row.id == pid; });
}

TEST(ThresholdBandEndToEnd, DraggingTheCPULimitBelowASpinningChildListsItAtOnce) {
    // The harness comes first because it owns the monitor: the band and window declared further
    // down are destroyed before it.
    test::MonitorHarness h;
    test::ChildProcesses children;
    auto table = std::make_shared<test::ChildProcessTable>();
    const std::string shell = h.dir.filePath("sorvspinner").toStdString();
    ASSERT_TRUE(test::copyProgram("/bin/sh", shell));
    const pid_t spinner = children.spawnSpinner(shell);
    ASSERT_GT(spinner, 0);
    table->listed.insert(spinner);

    h.host->cores = 1;
    auto env = h.environment();
    env.processes = table;
    env.clock = std::make_shared<SystemClock>();
    env.ownPID = ::getpid();
    // No sweep can run by itself, so a listing seen after the drag step is the work of the new
    // limit.
    env.startsTimer = false;
    h.monitor = std::make_unique<ProcessMonitor>(env);
    ProcessMonitor& monitor = *h.monitor;
    // Above the 90 % the host will report, so the child is measured but not listed when the drag
    // begins.
    monitor.setVisibilityThreshold(95);

    // Ticks by hand, each once the spinner has spent a tenth of a second more on the CPU, so that its
    // share is measured; the host reads 90 % busy, under the limit.
    const auto tick = [&] {
        // The share is worked out from CPU time spent between sweeps, so a sweep made too soon
        // would have little to measure.
        ASSERT_TRUE(table->waitForCPUTime(spinner, 0.1));
        h.host->advanceBusy(90);
        monitor.tick();
    };
    for (int i = 0; i < 3; ++i) {
        tick();
    }
    const auto candidate =
        std::find_if(monitor.lastRealCandidates().begin(), monitor.lastRealCandidates().end(),
                     [spinner](const auto& c) { return c.pid == spinner; });
    ASSERT_NE(candidate, monitor.lastRealCandidates().end());
    ASSERT_GT(candidate->percent, 2) << "the limit the drag ends at must lie below the child's share";
    ASSERT_FALSE(listed(monitor, spinner)) << "the machine is under the limit";

    PopoverState state(h.defaults);
    test::EventRecorder events;
    ThresholdBand::Environment bandEnv;
    bandEnv.defaults = h.defaults;
    // Folds the element's name into the properties, so that one recorded event holds both the
    // control and its value. The recorder is declared before the window and so outlives the band
    // that calls this.
    bandEnv.reportUi = [&events](const std::string& element, const AnalyticsProperties& properties) {
        AnalyticsProperties all = properties;
        all["element"] = element;
        events.capture("ui_action", all);
    };
    QWidget window;
    auto* band = new ThresholdBand(monitor, state, std::move(bandEnv), &window);
    band->resize(band->sizeHint());
    window.resize(band->sizeHint());
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    ListThresholdBar* bar = band->cpuBar();
    // x counts from the left end of the track, past the bar's overhang, and the point is given in
    // the window's coordinates because the events are sent to the window.
    const auto onTrack = [&](int x) {
        return bar->mapTo(&window, QPoint(bar->overhang() + x, bar->height() / 2));
    };

    // From the right end, where nothing is listed, down to 2 %.
    QTest::mousePress(window.windowHandle(), Qt::LeftButton, {},
                      onTrack(static_cast<int>(bar->trackWidth())));
    // The press alone already sets the limit: the right end of the track takes it from 95 to 100.
    EXPECT_EQ(monitor.visibilityThreshold()(), 100);
    EXPECT_FALSE(listed(monitor, spinner));
    QTest::mouseMove(window.windowHandle(), onTrack(2));
    EXPECT_EQ(monitor.visibilityThreshold()(), 2);
    EXPECT_TRUE(listed(monitor, spinner)) << "listed at the drag step, before any tick";

    QTest::mouseRelease(window.windowHandle(), Qt::LeftButton, {}, onTrack(2));
    EXPECT_TRUE(listed(monitor, spinner));
    // Read after the release, when the limit must be in the stored settings and not just in the
    // monitor.
    EXPECT_EQ(h.defaults->doubleValue(ProcessMonitor::visibilityThresholdKey), 2);
    const auto event = events.last("ui_action");
    ASSERT_TRUE(event);
    EXPECT_EQ(event->properties.at("element"), AnalyticsValue(std::string("threshold_cpu_set")));
    // The event carries the limit the drag ended at, 2, as an integer, and not the 100 of the
    // press.
    EXPECT_EQ(event->properties.at("value"), AnalyticsValue(std::int64_t{2}));
}

} // namespace
} // namespace sorv
