#include "common/MonitorHarness.h"

#include <QFileInfo>
#include <gtest/gtest.h>

using namespace sorv;
using sorv::test::MonitorHarness;

TEST(MonitorStages, SteadyMemoryGrowthAloneMakesTheMachineOrangeAtThreeTenths) {
    MonitorHarness h;
    h.host->level = 30; // pressure 70: the growth gate is open, the RAM limit of 80 is not reached
    h.processes->add(10, "/usr/bin/leaky", 0, 1ull << 30);
    auto& m = h.make();
    h.tick(0);
    for (int minute = 0; minute < 30; ++minute) {
        h.processes->processes[10].usage.footprint += 40ull << 20;
        h.tick(5, 60);
    }
    ASSERT_EQ(m.growingMemory().size(), 1u);
    EXPECT_TRUE(m.growingMemory().contains(10));
    EXPECT_EQ(m.memoryZone(), LoadZone::quiet);
    EXPECT_EQ(m.zone()(), LoadZone::orange);
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.3);

    // A smaller RAM contribution is raised to the growth's level; a larger one stands.
    m.setMemoryThreshold(62.5); // (70 - 62.5) / 37.5 = 0.2
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.3);
    m.setMemoryThreshold(40); // 30 / 60 = 0.5
    EXPECT_DOUBLE_EQ(m.loadLevel()(), 0.5);
    EXPECT_EQ(m.zone()(), LoadZone::orange);
}

TEST(MonitorStages, HistoriesAreSavedAfterAMinuteAndRestoredByTheNextMonitor) {
    MonitorHarness h;
    h.processes->add(10, "/usr/bin/busy", 0);
    auto& m = h.make();
    h.tick(0);
    for (int i = 0; i < 14; ++i) {
        h.processes->processes[10].usage.cpuTime += 5 * 8 * 0.25;
        h.tick(40);
    }
    const QString cpuFile = QString::fromStdString(h.dataFolder()) + "/cpu-history.json";
    const QString systemFile = QString::fromStdString(h.dataFolder()) + "/system-history.json";
    ASSERT_TRUE(QFileInfo::exists(cpuFile));
    ASSERT_TRUE(QFileInfo::exists(systemFile));
    const auto startTime = m.previousProcessReadings().at(10).startTime;

    h.monitor.reset();
    auto& restored = h.make();
    const auto series = restored.cpuHistory().series(10, startTime, h.clock->wallNow());
    ASSERT_TRUE(series.has_value());
    EXPECT_TRUE(std::any_of(series->begin(), series->end(),
                            [](const auto& v) { return v.has_value() && *v > 20 && *v < 30; }));
    const auto cpu = restored.systemHistory().series(CPUHistoryTracker::systemKey(LoadMetric::cpu),
                                                     std::nullopt, h.clock->wallNow());
    ASSERT_TRUE(cpu.has_value());
    EXPECT_TRUE(std::any_of(cpu->begin(), cpu->end(), [](const auto& v) { return v.has_value(); }));
}
