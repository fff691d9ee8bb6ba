#include "ui/MenuBarContentView.h"

#include "common/MonitorHarness.h"

#include <gtest/gtest.h>

namespace sorv {
namespace {

TEST(MenuBarContentView, ShowsTheTemperatureTheMemoryOrTheCPUShare) {
    struct Case {
        ProcessLoad row;
        const char* figure;
    };
    ProcessLoad cpu;
    cpu.cpuPercent = 42.4;
    ProcessLoad memory;
    memory.cpuPercent = 3;
    memory.memoryBytes = 3ull << 29;
    ProcessLoad temperature;
    temperature.id = ProcessLoad::temperatureRowID;
    temperature.cpuPercent = 90;
    temperature.temperatureCelsius = 91.6;
    const Case cases[] = {{cpu, "42%"}, {memory, "1.5 GiB"}, {temperature, "92 °C"}};
    for (const Case& c : cases) {
        EXPECT_EQ(MenuBarContentView::figure(c.row), QString::fromUtf8(c.figure));
    }
}

TEST(MenuBarContentView, IdealHeightFollowsTheListedRows) {
    test::MonitorHarness harness;
    harness.host->cores = 100;
    auto& monitor = harness.make();
    monitor.setVisibilityThreshold(10);
    PopoverState state(harness.defaults);
    const MenuBarContentView view(monitor, state);
    EXPECT_EQ(view.sizeHint().width(), 330);
    const int empty = view.sizeHint().height();

    for (pid_t pid : {10, 11}) {
        harness.processes->add(pid, "/usr/bin/busy" + std::to_string(pid));
    }
    harness.tick(90, 1);
    harness.tick(90, 1);
    for (pid_t pid : {10, 11}) {
        harness.processes->processes[pid].usage.cpuTime += 40;
    }
    harness.tick(90, 1);
    ASSERT_EQ(monitor.topProcesses()().size(), 2u);
    EXPECT_EQ(view.sizeHint().height(), empty + 2 * view.lineHeight());
}

} // namespace
} // namespace sorv
